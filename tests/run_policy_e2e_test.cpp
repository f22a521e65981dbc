// typvue-stats as a process under the run policy it shares with typvue: it never writes into
// its own log, replaces an output file only when the file is complete, and reports every lost
// output, closed channel and exhausted memory with its status.
#include "process.h"
#include "log_bytes.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace support;
using namespace process;
namespace fs = std::filesystem;

Launch stats(std::vector<std::string> args, std::string cwd = EXAMPLES_DIR) {
    Launch launch{std::move(args), std::move(cwd)};
    launch.program = TYPVUE_STATS_PATH;
    return launch;
}

const std::string& exampleLog() {
    static const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    return log;
}

const std::string& exampleGraph() {
    static const std::string svg = readFile(EXAMPLES_DIR "/day1.svg");
    return svg;
}

// Control bytes in a file name are shown as their control pictures or escapes, so a name
// cannot move the cursor, turn the line around or end the message's line.
TEST(RunPolicy, FileNamesInMessagesShowControlBytesAsPictures) {
    // The reason after the name is the system's: Windows refuses such names outright.
    const struct {
        std::vector<std::string> args;
        std::string errStart;
    } cases[] = {
        {{"a\nb\x1B[2J\x7F.log"}, "typvue-stats: cannot open 'a\u240Ab\u241B[2J\u2421.log': "},
        {{"--svg", "no\tsuch/g.svg", "day1.log"}, "typvue-stats: cannot write 'no\u2409such/g.svg': "},
#ifndef _WIN32
        // C1 controls, as a byte and as a character, and a bidirectional override, as the
        // JSON and CSV show them too. (Windows hands over no invalid UTF-8 in a command line.)
        {{"c1\x9B\xC2\x9B\xE2\x80\xAE.log"}, "typvue-stats: cannot open 'c1\\x9B\\u009B\\u202E.log': "},
#endif
    };
    for (const auto& c : cases) {
        const RunResult r = run(stats(c.args));
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.status, 1) << c.errStart;
    }
}

// CLI11 would take "/..." for a Windows-style switch on Windows: it is a path everywhere.
TEST(RunPolicy, ALogPathFromTheRootIsAPath) {
    std::string path = EXAMPLES_DIR "/day1.log";
    // Under wine the examples are on drive Z:, whose root is this machine's root.
    if (path.rfind("Z:", 0) == 0) {
        path.erase(0, 2);
    }
    ASSERT_EQ(path.front(), '/');
    const RunResult r = run(stats({"--json", path}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The same log as when named from its own folder: read as a log, not taken for a switch.
    const RunResult relative = run(stats({"--json", "day1.log"}));
    EXPECT_EQ(relative.status, 0);
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out, relative.out);
}

TEST(RunPolicy, AnEmptyGraphFileNameIsAUsageError) {
    const RunResult r = run(stats({"--svg", "", "day1.log"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("typvue-stats: --svg ", 0), 0u) << r.err;
}

// A run that fails leaves an existing graph file as it was, and a run that succeeds replaces
// it only with the whole graph.
TEST(RunPolicy, AGraphFileIsReplacedOnlyWhenComplete) {
    ScratchDir dir;
    dir.file("day1.log", exampleLog());
    fs::create_directory(dir.path + "/folder");
    const std::string graph = dir.file("g.svg", "old graph");
    const struct {
        std::vector<std::string> args;
        int status;
    } failures[] = {
        {{"--svg", "g.svg", "missing.log"}, 1},
        {{"--svg", "g.svg", "folder"}, 2}, // a folder is a study, and a graph is of one log
        {{"--svg", "g.svg", "--pause", "0", "day1.log"}, 2},
        {{"--svg", "g.svg", "--json", "--csv", "day1.log"}, 2},
    };
    for (const auto& c : failures) {
        const RunResult r = run(stats(c.args, dir.path));
        EXPECT_EQ(r.status, c.status) << c.args[2];
        EXPECT_EQ(readFile(graph), "old graph") << c.args[2];
    }
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"day1.log", "folder", "g.svg"}));
    const RunResult r = run(stats({"--svg", "g.svg", "day1.log"}, dir.path));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(graph), exampleGraph());
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"day1.log", "folder", "g.svg"}));
}

#ifndef _WIN32
// A run that writes into its log could grow it until the disk is full: the file size limit
// ends such a run instead.
std::vector<std::string> fileSizeLimit() {
    if (access("/usr/bin/prlimit", X_OK) != 0) {
        return {};
    }
    return {"/usr/bin/prlimit", "--fsize=" + std::to_string(4 * exampleLog().size()), "--"};
}

enum class Stdout { captured, appendedToLog, appendedToHardLink };

// Standard output or the graph file being the log, by any name, is refused before anything
// is written: the log stays byte for byte as it was.
TEST(RunPolicy, NothingIsWrittenIntoTheLogItself) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        Stdout out = Stdout::captured;
        bool stdinIsLog = false;
        std::string named = "x.log";
    } cases[] = {
        {.what = "--csv x.log >> x.log", .args = {"--csv", "x.log"}, .out = Stdout::appendedToLog},
        {.what = "--json x.log >> x.log", .args = {"--json", "x.log"}, .out = Stdout::appendedToLog},
        {.what = "x.log >> x.log", .args = {"x.log"}, .out = Stdout::appendedToLog},
        {.what = "--csv x.log >> hard.log", .args = {"--csv", "x.log"},
         .out = Stdout::appendedToHardLink},
        {.what = "--text - < x.log >> x.log", .args = {"--text", "-"},
         .out = Stdout::appendedToLog, .stdinIsLog = true, .named = "-"},
        {.what = "--svg x.log x.log", .args = {"--svg", "x.log", "x.log"}},
        {.what = "--json --svg x.log x.log", .args = {"--json", "--svg", "x.log", "x.log"}},
        {.what = "--svg hard.log x.log", .args = {"--svg", "hard.log", "x.log"},
         .named = "hard.log"},
        {.what = "--svg soft.log x.log", .args = {"--svg", "soft.log", "x.log"},
         .named = "soft.log"},
        {.what = "--svg - - < x.log >> x.log", .args = {"--svg", "-", "-"},
         .out = Stdout::appendedToLog, .stdinIsLog = true, .named = "-"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string log = dir.file("x.log", exampleLog());
        ASSERT_EQ(link(log.c_str(), (dir.path + "/hard.log").c_str()), 0);
        fs::create_symlink(log, dir.path + "/soft.log");
        const std::string outPath = tempPath("stdout");
        const std::string errPath = tempPath("stderr");
        const int out = c.out == Stdout::captured ? createFile(outPath)
                        : open((dir.path + (c.out == Stdout::appendedToLog ? "/x.log" : "/hard.log")).c_str(),
                               O_WRONLY | O_APPEND | O_CLOEXEC);
        const int err = createFile(errPath);
        const int in = open(c.stdinIsLog ? log.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
        Launch launch = stats(c.args, dir.path);
        launch.wrapper = fileSizeLimit();
        const RunResult r = finish(spawn(launch, in, out, err));
        close(in);
        close(out);
        close(err);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(readFile(errPath),
                  "typvue-stats: '" + c.named + "' is the log itself; nothing written\n")
            << c.what;
        EXPECT_EQ(readFile(log), exampleLog()) << c.what;
        if (c.out == Stdout::captured) {
            EXPECT_EQ(readFile(outPath), "") << c.what;
        }
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"hard.log", "soft.log", "x.log"}))
            << c.what;
        fs::remove(outPath);
        fs::remove(errPath);
    }
}

// The graph goes to a temporary file renamed over the old one, so a hard link to the old
// file still holds it, and the file keeps its permissions.
TEST(RunPolicy, AGraphFileIsRenamedOverTheOldOneKeepingItsMode) {
    ScratchDir dir;
    dir.file("day1.log", exampleLog());
    const std::string graph = dir.file("g.svg", "old graph");
    ASSERT_EQ(chmod(graph.c_str(), 0604), 0);
    ASSERT_EQ(link(graph.c_str(), (dir.path + "/keep.svg").c_str()), 0);
    const RunResult r = run(stats({"--svg", "g.svg", "day1.log"}, dir.path));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(graph), exampleGraph());
    EXPECT_EQ(readFile(dir.path + "/keep.svg"), "old graph");
    struct stat info {};
    ASSERT_EQ(stat(graph.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"day1.log", "g.svg", "keep.svg"}));
}

// A FIFO (like a device) is written in place: renaming over it would take its place.
TEST(RunPolicy, AGraphFifoIsWrittenInPlace) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/graph";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string arrived;
    std::thread reader([&] { arrived = readFile(fifo); });
    const RunResult r = run(stats({"--svg", fifo, "day1.log"}));
    // Should the run never have opened the FIFO, this open lets the reader go.
    if (const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); release >= 0) {
        close(release);
    }
    reader.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(arrived, exampleGraph());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"graph"});
}

// With standard output closed, the graph file must not take its descriptor: the JSON would
// land in the graph. The lost JSON is an output failure.
TEST(RunPolicy, AClosedStandardOutputIsAFailedOutput) {
    ScratchDir dir;
    dir.file("day1.log", exampleLog());
    const RunResult r = run(stats({"--json", "--svg", "g.svg", "day1.log"}, dir.path), closedFd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "typvue-stats: cannot write the output\n");
    EXPECT_EQ(readFile(dir.path + "/g.svg"), exampleGraph());
}

// The graph file that standard output is, by whatever name, is standard output: with a format
// that writes there too, both would go into one file.
TEST(RunPolicy, AGraphFileThatIsStandardOutputIsAUsageError) {
    const std::string outPath = tempPath("stdout");
    for (const std::string svg : {"/dev/stdout", outPath.c_str()}) {
        for (const char* format : {"--json", "--csv", "--text"}) {
            const int out = createFile(outPath);
            const std::string errPath = tempPath("stderr");
            const int err = createFile(errPath);
            const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
            const RunResult r =
                finish(spawn(stats({format, "--svg", svg, "day1.log"}), in, out, err));
            close(in);
            close(out);
            close(err);
            EXPECT_EQ(r.status, 2) << svg << " " << format;
            EXPECT_EQ(readFile(outPath), "") << svg << " " << format;
            EXPECT_EQ(readFile(errPath).rfind("typvue-stats: --svg ", 0), 0u) << readFile(errPath);
            fs::remove(errPath);
        }
    }
    fs::remove(outPath);
    // A device takes both: /dev/null is nobody's output.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(run(stats({"--json", "--svg", "/dev/null", "day1.log"}), devNull).status, 0);
    close(devNull);
}

// Losing --help's or --version's text is losing the run's output.
TEST(RunPolicy, LostHelpAndVersionTextFailTheRun) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    for (const char* option : {"--help", "--version"}) {
        if (full >= 0) {
            const RunResult r = run(stats({option}), full);
            EXPECT_EQ(r.status, 1) << option << " > /dev/full";
            EXPECT_EQ(r.err, "typvue-stats: cannot write the output\n") << option;
        }
        const RunResult closed = run(stats({option}), closedFd);
        EXPECT_EQ(closed.status, 1) << option << " >&-";
        EXPECT_EQ(closed.err, "typvue-stats: cannot write the output\n") << option;
    }
    if (full >= 0) {
        close(full);
    }
}

// `typvue-stats --csv log | head`: once the reader has gone, the run ends at once, by SIGPIPE
// when the caller left it at its default and otherwise with status 1 and the message.
TEST(RunPolicy, AClosedOutputPipeEndsTheRunAsInAPipeline) {
    for (const char* option : {"--csv", "--json", "--help"}) {
        for (const bool ignoring : {false, true}) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            close(fds[0]);
            Launch launch = stats({option, "day1.log"});
            launch.ignoreSigpipe = ignoring;
            const RunResult r = run(launch, fds[1]);
            close(fds[1]);
            if (ignoring) {
                EXPECT_EQ(r.status, 1) << option;
                EXPECT_EQ(r.err, "typvue-stats: cannot write the output\n") << option;
            } else {
                EXPECT_EQ(r.signal, SIGPIPE) << option;
                EXPECT_EQ(r.err, "") << option;
            }
        }
    }
}

// A caller may hand over a non-blocking standard input: its "try again" is waited out, and
// the figures cover the whole log.
TEST(RunPolicy, ANonBlockingStandardInputFedSlowlyGivesTheFullFigures) {
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
    const std::string outPath = tempPath("stdout");
    const std::string errPath = tempPath("stderr");
    const int out = createFile(outPath);
    const int err = createFile(errPath);
    // A run that ends early must not end this process by SIGPIPE.
    const auto previous = signal(SIGPIPE, SIG_IGN);
    const Child child = spawn(stats({"--text", "-"}), in[0], out, err);
    close(in[0]);
    feedSlowly(in[1], exampleLog());
    const RunResult r = finish(child);
    signal(SIGPIPE, previous);
    close(out);
    close(err);
    EXPECT_EQ(readFile(outPath), readFile(EXAMPLES_DIR "/day1.stats.text"));
    EXPECT_EQ(readFile(errPath), "");
    EXPECT_EQ(r.status, 0);
    fs::remove(outPath);
    fs::remove(errPath);
}

// A file size limit stops the graph or the page part way: with SIGXFSZ ignored the write
// fails, and at its default the signal ends the run. Either way the old file is whole and
// nothing else is left in the folder; a full device fails the same way.
TEST(RunPolicy, AFailedWriteOfAGraphOrAPageLeavesTheOldFile) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    for (const char* option : {"--svg", "--html"}) {
        for (const bool ignored : {true, false}) {
            ScratchDir dir;
            dir.file("day1.log", exampleLog());
            const std::string target = dir.file("out.file", "old output");
            Launch launch = stats({option, "out.file", "day1.log"}, dir.path);
            // An ignored signal stays ignored across exec: the shell's trap hands it over so.
            launch.wrapper = {"/bin/sh", "-c", ignored ? "trap '' XFSZ; exec \"$@\"" : "exec \"$@\"", "sh",
                              PRLIMIT_PATH, "--fsize=4096", "--"};
            const RunResult r = run(launch);
            const std::string what = std::string(option) + (ignored ? " SIGXFSZ ignored" : " SIGXFSZ");
            if (ignored) {
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(r.err, "typvue-stats: cannot write 'out.file'\n") << what;
            } else {
                EXPECT_EQ(r.signal, SIGXFSZ) << what << ": " << r.err;
            }
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(readFile(target), "old output") << what;
            EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"day1.log", "out.file"})) << what;
        }
        if (access("/dev/full", W_OK) == 0) {
            const RunResult r = run(stats({option, "/dev/full", "day1.log"}));
            EXPECT_EQ(r.status, 1) << option << " /dev/full";
            EXPECT_EQ(r.err, "typvue-stats: cannot write '/dev/full'\n") << option << " /dev/full";
        }
    }
#endif
}

// SIGTERM, SIGINT or SIGHUP at any moment of writing a graph or a page of a million entries:
// the run ends by that signal, or has finished, and no temporary file is left beside the
// target, which is the old file or the whole new one.
TEST(RunPolicy, ASignalDuringAWriteLeavesNoTemporaryFile) {
    ScratchDir dir;
    dir.file("big.log", typingLog(1000000));
    for (const char* option : {"--svg", "--html"}) {
        ASSERT_EQ(run(stats({option, "whole.out", "big.log"}, dir.path)).status, 0);
        const std::string whole = readFile(dir.path + "/whole.out");
        fs::remove(dir.path + "/whole.out");
        unsigned signalled = 0;
        for (int run = 0; run < 45; ++run) {
            const int signal = std::array{SIGTERM, SIGINT, SIGHUP}[static_cast<std::size_t>(run % 3)];
            const std::string target = dir.file("out.file", "old output");
            const Child child = spawn(stats({option, "out.file", "big.log"}, dir.path), openNullDevice(),
                                      openNullDevice(), openNullDevice());
            ASSERT_NE(child, 0);
            // From the start to past the whole run's time, in steps.
            std::this_thread::sleep_for(std::chrono::milliseconds(4 * (run / 3)));
            kill(static_cast<pid_t>(child), signal);
            const RunResult r = finish(child);
            const std::string what = std::string(option) + " signal " + std::to_string(signal) + " after " +
                                     std::to_string(4 * (run / 3)) + " ms";
            // A signal after the rename, before the run's end, finds the new file whole.
            const std::string left = readFile(target);
            if (r.signal != 0) {
                EXPECT_EQ(r.signal, signal) << what;
                EXPECT_TRUE(left == "old output" || left == whole) << what << ": neither the old file nor the new";
                signalled += left == "old output" ? 1u : 0u;
            } else {
                EXPECT_EQ(r.status, 0) << what;
                EXPECT_TRUE(left == whole) << what << ": not the whole output";
            }
            EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"big.log", "out.file"})) << what;
        }
        EXPECT_GT(signalled, 0u) << option;
    }
}

// A target the user may not write is refused as cp refuses it, although a rename in a folder
// open to all would replace it: a read-only file, and another user's file.
TEST(RunPolicy, ATargetTheUserCannotWriteIsRefused) {
    ScratchDir dir;
    fs::permissions(dir.path, fs::perms::all); // a folder any user may write in
    dir.file("day1.log", exampleLog());
    Launch launch = stats({}, dir.path);
    const bool root = geteuid() == 0;
    if (root) {
#ifdef SETPRIV_PATH
        launch.program = dir.path + "/typvue-stats";
        fs::copy_file(TYPVUE_STATS_PATH, launch.program);
        launch.wrapper = {SETPRIV_PATH, "--reuid=65534", "--regid=65534", "--clear-groups"};
#else
        GTEST_SKIP() << "running as root without setpriv";
#endif
    }
    const std::string readOnly = dir.file("read-only.html", "old read-only");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::vector<std::string> targets = {"read-only.html"};
    if (root) {
        ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
        dir.file("root-owned.html", "old root-owned"); // root's, readable by all
        targets.emplace_back("root-owned.html");
    }
    const std::vector<std::string> before = namesIn(dir.path);
    for (const std::string& target : targets) {
        for (const char* option : {"--html", "--svg"}) {
            launch.args = {option, target, "day1.log"};
            const RunResult r = run(launch);
            EXPECT_EQ(r.status, 1) << option << " " << target;
            EXPECT_EQ(r.err, "typvue-stats: cannot write '" + target + "': Permission denied\n") << option;
            EXPECT_EQ(readFile(dir.path + "/" + target), "old " + target.substr(0, target.find('.'))) << option;
            EXPECT_EQ(namesIn(dir.path), before) << option << " " << target;
        }
    }
}

#ifndef TYPVUE_SANITIZED
// Under a falling address-space limit the run either cannot start, or says it is out of
// memory with status 1, or gives the whole figures: it never aborts. The sanitizers' shadow
// memory needs more address space than any such limit allows.
TEST(RunPolicy, RunningOutOfMemoryIsReportedNeverAnAbort) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    // The whole figures: what the same run gives without a limit.
    const RunResult unlimited = run(stats({"--json", "day1.log"}));
    ASSERT_EQ(unlimited.status, 0);
    const std::string& json = unlimited.out;
    unsigned outOfMemory = 0;
    unsigned finished = 0;
    for (unsigned kib = 4096; kib <= 32768; kib += 256) {
        Launch launch = stats({"--json", "day1.log"});
        launch.wrapper = {PRLIMIT_PATH, "--as=" + std::to_string(kib * 1024u), "--"};
        const RunResult r = run(launch);
        if (r.status == 127) {
            continue; // the loader could not map the program's libraries
        }
        EXPECT_EQ(r.signal, 0) << kib << " KiB: " << r.err;
        if (r.status == 1) {
            EXPECT_EQ(r.err, "typvue-stats: out of memory\n") << kib << " KiB";
            ++outOfMemory;
        } else {
            EXPECT_EQ(r.status, 0) << kib << " KiB: " << r.err;
            EXPECT_EQ(r.out, json) << kib << " KiB";
            ++finished;
        }
    }
    EXPECT_GT(outOfMemory, 0u);
    EXPECT_GT(finished, 0u);
#endif
}

// The same sweep with a page to write over an old one: at every limit the folder holds the log
// and page.html alone, and the page is the old one or the whole new one, never a part.
TEST(RunPolicy, RunningOutOfMemoryLeavesNoPartOfAPage) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    ScratchDir dir;
    dir.file("day1.log", exampleLog());
    const std::string page = dir.path + "/page.html";
    ASSERT_EQ(run(stats({"--html", "page.html", "day1.log"}, dir.path)).status, 0);
    const std::string wholePage = readFile(page);
    ASSERT_FALSE(wholePage.empty());
    unsigned outOfMemory = 0;
    unsigned written = 0;
    for (unsigned kib = 4096; kib <= 32768; kib += 256) {
        dir.file("page.html", "old page");
        Launch launch = stats({"--html", "page.html", "day1.log"}, dir.path);
        launch.wrapper = {PRLIMIT_PATH, "--as=" + std::to_string(kib * 1024u), "--"};
        const RunResult r = run(launch);
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"day1.log", "page.html"})) << kib << " KiB";
        if (r.status == 127) {
            continue;
        }
        EXPECT_EQ(r.signal, 0) << kib << " KiB: " << r.err;
        if (r.status == 1) {
            EXPECT_EQ(r.err, "typvue-stats: out of memory\n") << kib << " KiB";
            EXPECT_EQ(readFile(page), "old page") << kib << " KiB";
            ++outOfMemory;
        } else {
            EXPECT_EQ(r.status, 0) << kib << " KiB: " << r.err;
            EXPECT_TRUE(readFile(page) == wholePage) << kib << " KiB: the page is not whole";
            ++written;
        }
    }
    EXPECT_GT(outOfMemory, 0u);
    EXPECT_GT(written, 0u);
#endif
}

// A study's workers can run out of memory at once; the run says so once. (Under some limits
// the threads cannot all be made; that is a failure of its own.)
TEST(RunPolicy, AStudyOutOfMemorySaysSoOnce) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    ScratchDir dir;
    Launch make{{"--entries", "200000", dir.path + "/0.log"}};
    make.program = MAKELOG_PATH;
    ASSERT_EQ(run(make, openNullDevice()).status, 0);
    const std::string log = readFile(dir.path + "/0.log");
    for (int i = 1; i < 24; ++i) {
        dir.file(std::to_string(i).append(".log"), log);
    }
    std::size_t outOfMemory = 0;
    for (unsigned mb = 100; mb <= 300; mb += 5) {
        Launch launch = stats({"--json", "-j", "15", dir.path});
        launch.wrapper = {PRLIMIT_PATH, "--as=" + std::to_string(mb * 1'000'000u), "--"};
        const RunResult r = run(launch, openNullDevice());
        std::size_t said = 0;
        for (std::size_t at = r.err.find("out of memory"); at != std::string::npos;
             at = r.err.find("out of memory", at + 1)) {
            ++said;
        }
        EXPECT_LE(said, 1u) << mb << " MB: " << r.err;
        outOfMemory += said;
    }
    EXPECT_GT(outOfMemory, 0u) << "no limit tried ran out of memory";
#endif
}

// Two million empty comments: only the JSON prints the comments, so the summary and every
// table keep none of them and run in the same 64 MiB as a log without any.
TEST(RunPolicy, CommentsCostNoMemoryWhereNoOutputPrintsThem) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    std::string log = logHeader(7, 3, 1995, 0, "many comments") + keystrokeEntry(1000000, 0x1E61);
    const std::string comment = commentEntry(1000001, "");
    log.reserve(log.size() + 2'000'000 * comment.size() + 32);
    for (int i = 0; i < 2'000'000; ++i) {
        log += comment;
    }
    log += keystrokeEntry(1000100, 0x3062);
    ScratchDir dir;
    dir.file("comments.log", log);
    for (const std::vector<std::string>& format :
         {std::vector<std::string>{}, {"--csv"}, {"--table", "pauses"}, {"--table", "revisions"},
          {"--table", "slices"}, {"--text"}}) {
        std::vector<std::string> args = format;
        args.push_back("comments.log");
        Launch launch = stats(args, dir.path);
        launch.wrapper = {PRLIMIT_PATH, "--as=" + std::to_string(64u << 20), "--"};
        const RunResult r = run(launch, openNullDevice());
        const std::string what = format.empty() ? "the summary" : format.back();
        EXPECT_EQ(r.signal, 0) << what;
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    }
#endif
}
#endif
#endif

} // namespace
