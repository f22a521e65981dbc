// typvue-stats over a study, run as a process: the same bytes for every number of workers,
// the logs found in folders and taken in order, each failed log reported while the run goes
// on, and the formats that take one log refused for a study.
#include "log_bytes.h"
#include "process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace support;
using namespace process;

Launch stats(std::vector<std::string> args, std::string cwd) {
    Launch launch{std::move(args), std::move(cwd)};
    launch.program = TYPVUE_STATS_PATH;
    return launch;
}

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Each row's first cell: the log it belongs to. The test's file names hold no comma or quote.
std::vector<std::string> firstCells(const std::string& csv) {
    std::vector<std::string> files;
    for (const std::string& line : linesOf(csv)) {
        files.push_back(line.substr(0, line.find(',')));
    }
    return files;
}

// A study with all that may be met in one: nested folders, a DOS name, a symbolic link back
// up (a loop), an unreadable log, a log cut within an entry, an empty folder and a file that
// is no log. Where there are permission bits the unreadable log and a folder are made
// unreadable, and the caller runs as a user they stop.
void makeStudy(const ScratchDir& dir) {
    const std::string typed = typingLog(300);
    fs::create_directories(dir.path + "/study/a/b");
    fs::create_directories(dir.path + "/study/empty");
    fs::create_directories(dir.path + "/study/sealed");
    dir.file("study/a/b/deep.log", typed);
    dir.file("study/a/Early.LOG", typingLog(40));
    dir.file("study/a/locked.log", sampleLog);
    dir.file("study/cut.log", typed.substr(0, typed.size() - 5));
    dir.file("study/z.log", sampleLog);
    dir.file("study/notes.txt", "not a log\n");
    dir.file("study/a/b/log", sampleLog); // no suffix: not a log
    dir.file("extra.dat", typingLog(7)); // named directly: a log whatever its name
    dir.file("study/sealed/hidden.log", sampleLog);
#ifndef _WIN32
    fs::create_directory_symlink("..", dir.path + "/study/a/loop");
    fs::create_symlink("b/deep.log", dir.path + "/study/a/link.log"); // a link to a log is one
    ASSERT_EQ(chmod((dir.path + "/study/a/locked.log").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir.path + "/study/sealed").c_str(), 0), 0); // a folder that cannot be listed
#endif
}

// The study's logs in the order the output takes them: the folder's in byte order of their
// paths below it (upper case before lower), then the file named after it.
#ifndef _WIN32
const std::vector<std::string> studyOrder = {"study/a/Early.LOG", "study/a/b/deep.log",
                                             "study/a/link.log", "study/cut.log", "study/z.log",
                                             "extra.dat"};
#else
const std::vector<std::string> studyOrder = {"study/a/Early.LOG", "study/a/b/deep.log",
                                             "study/a/locked.log", "study/cut.log",
                                             "study/sealed/hidden.log", "study/z.log", "extra.dat"};
#endif

// Root reads any file: a locked log is locked only for the unprivileged user, who runs a copy
// of the program in the scratch folder. Empty when no such user can be had.
bool runAsUnprivileged(const ScratchDir& dir, Launch& launch) {
#ifndef _WIN32
    if (geteuid() == 0) {
#ifdef SETPRIV_PATH
        fs::permissions(dir.path, fs::perms::all);
        launch.program = dir.path + "/typvue-stats";
        fs::copy_file(TYPVUE_STATS_PATH, launch.program, fs::copy_options::overwrite_existing);
        launch.wrapper = {SETPRIV_PATH, "--reuid=65534", "--regid=65534", "--clear-groups"};
#else
        return false;
#endif
    }
#endif
    (void)dir;
    (void)launch;
    return true;
}

TEST(Study, EveryNumberOfWorkersWritesTheSameBytesInTheOrderNamed) {
    ScratchDir dir;
    makeStudy(dir);
    Launch probe = stats({}, dir.path);
    if (!runAsUnprivileged(dir, probe)) {
        GTEST_SKIP() << "running as root without setpriv: cannot make a log unreadable";
    }
    const std::vector<std::vector<std::string>> formats = {
        {}, {"--json"}, {"--sessions"}, {"--csv"}, {"--table", "pauses"}, {"--table", "slices"}};
#ifdef _WIN32
    const std::string expectedErr = "typvue-stats: 'study/empty' holds no log\n";
    const int expectedStatus = 0;
#else
    // The folders are searched before any log is read.
    const std::string expectedErr = "typvue-stats: cannot open 'study/sealed': Permission denied\n"
                                    "typvue-stats: 'study/empty' holds no log\n"
                                    "typvue-stats: cannot open 'study/a/locked.log': Permission denied\n";
    const int expectedStatus = 1;
#endif
    for (const auto& format : formats) {
        const std::string what = format.empty() ? "the summary" : format.back();
        std::string firstOut;
        for (const char* jobs : {"1", "2", "64"}) {
            Launch launch = probe;
            launch.args = format;
            for (const char* arg : {"-j", jobs, "study", "study/empty", "extra.dat"}) {
                launch.args.emplace_back(arg);
            }
            const RunResult r = run(launch);
            EXPECT_EQ(r.status, expectedStatus) << what << " -j " << jobs;
            EXPECT_EQ(r.err, expectedErr) << what << " -j " << jobs;
            if (firstOut.empty()) {
                firstOut = r.out;
                ASSERT_FALSE(firstOut.empty()) << what;
            } else {
                EXPECT_EQ(r.out, firstOut) << what << " -j " << jobs;
            }
        }
        if (format == std::vector<std::string>{"--sessions"}) {
            std::vector<std::string> expected = {"file"};
            expected.insert(expected.end(), studyOrder.begin(), studyOrder.end());
            EXPECT_EQ(firstCells(firstOut), expected);
        } else if (format == std::vector<std::string>{"--json"}) {
            std::vector<std::string> files;
            for (const std::string& line : linesOf(firstOut)) {
                const std::string key = "{\"file\":\"";
                ASSERT_EQ(line.rfind(key, 0), 0u) << line.substr(0, 80);
                files.push_back(line.substr(key.size(), line.find('"', key.size()) - key.size()));
            }
            EXPECT_EQ(files, studyOrder);
        } else if (!format.empty()) {
            // One header row, then the logs' rows one log after another, in order.
            std::vector<std::string> files = firstCells(firstOut);
            ASSERT_FALSE(files.empty()) << what;
            EXPECT_EQ(files.front(), "file") << what;
            files.erase(files.begin());
            std::vector<std::string> runs;
            for (const std::string& file : files) {
                if (runs.empty() || runs.back() != file) {
                    runs.push_back(file);
                }
            }
            std::vector<std::string> inOrder;
            for (const std::string& file : studyOrder) {
                if (std::find(runs.begin(), runs.end(), file) != runs.end()) {
                    inOrder.push_back(file);
                }
            }
            EXPECT_EQ(runs, inOrder) << what;
        } else {
            // One line a log, then the total, and nothing of the unreadable log.
            const std::vector<std::string> lines = linesOf(firstOut);
            ASSERT_EQ(lines.size(), studyOrder.size() + 2);
            for (std::size_t i = 0; i < studyOrder.size(); ++i) {
                EXPECT_EQ(lines[i + 1].rfind(studyOrder[i] + " ", 0), 0u) << lines[i + 1];
            }
            EXPECT_EQ(lines.back().rfind("Total", 0), 0u) << lines.back();
        }
    }
    // So that the scratch folder can be removed by a user that permissions stop.
    fs::permissions(dir.path + "/study/sealed", fs::perms::owner_all);
}

// One file argument is today's run, byte for byte; the same log as one of two is a study.
TEST(Study, OneFileIsTheSingleLogRunAndTwoAreAStudy) {
    ScratchDir dir;
    dir.file("one.log", typingLog(30));
    const RunResult single = run(stats({"--json", "one.log"}, dir.path));
    EXPECT_EQ(single.out.rfind("{\n", 0), 0u) << "the pretty JSON, not a line";
    const RunResult twice = run(stats({"--json", "one.log", "one.log"}, dir.path));
    EXPECT_EQ(twice.status, 0);
    const std::vector<std::string> lines = linesOf(twice.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(lines[0].rfind("{\"file\":\"one.log\",", 0), 0u) << lines[0].substr(0, 80);
    // --sessions takes one log too: its header and one row.
    const RunResult sessions = run(stats({"--sessions", "one.log"}, dir.path));
    EXPECT_EQ(sessions.status, 0);
    EXPECT_EQ(firstCells(sessions.out), (std::vector<std::string>{"file", "one.log"}));
    // --until cuts every log of a study: 30 entries, all keystrokes, read to their 12th.
    const RunResult cut = run(stats({"--json", "--until", "12", "one.log", "one.log"}, dir.path));
    EXPECT_EQ(cut.status, 0);
    for (const std::string& line : linesOf(cut.out)) {
        EXPECT_NE(line.find(",\"keystrokes\":12,"), std::string::npos) << line.substr(0, 200);
    }
}

TEST(Study, FailedLogsAreReportedAndTheRunGoesOn) {
    ScratchDir dir;
    fs::create_directories(dir.path + "/quiet/inner");
    dir.file("good.log", typingLog(20));
    dir.file("quiet/readme.txt", "no log here");
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
        std::vector<std::string> rows; // the --sessions rows' files
    } cases[] = {
        {.args = {"good.log", "missing.log", "good.log"},
         .err = "typvue-stats: cannot open 'missing.log': No such file or directory\n",
         .status = 1,
         .rows = {"good.log", "good.log"}},
        {.args = {"quiet"}, .err = "typvue-stats: 'quiet' holds no log\n", .status = 0, .rows = {}},
        {.args = {"quiet", "good.log"}, .err = "typvue-stats: 'quiet' holds no log\n", .status = 0,
         .rows = {"good.log"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--sessions"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(stats(args, dir.path));
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
        std::vector<std::string> expected = {"file"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(firstCells(r.out), expected) << c.args[0];
    }
}

TEST(Study, TheFormatsOfOneLogAreRefusedForAStudy) {
    ScratchDir dir;
    fs::create_directories(dir.path + "/folder");
    dir.file("folder/a.log", sampleLog);
    dir.file("a.log", sampleLog);
    const struct {
        std::vector<std::string> args;
        std::string names; // what the message must name
    } cases[] = {
        {{"--text", "a.log", "a.log"}, "--text"},
        {{"--linear", "folder"}, "--linear"},
        {{"--snotation", "a.log", "folder"}, "--snotation"},
        {{"--svg", "g.svg", "a.log", "a.log"}, "--svg"},
        {{"--svg", "g.svg", "folder"}, "--svg"},
        {{"--sessions", "--html", "p.html", "a.log"}, "--sessions"},
        {{"-j", "0", "folder"}, "--jobs"},
        {{"--jobs", "1025", "folder"}, "--jobs"},
        {{"-j", "two", "folder"}, "--jobs"},
        {{"-j", "-4", "folder"}, "--jobs"},
        {{"-j", "", "folder"}, "--jobs"},
        {{"-", "a.log", "-"}, "standard input"},
        {{"--sessions", "--json", "a.log"}, "--sessions"},
        {{"--sessions", "--table", "pauses", "a.log"}, "--sessions"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(stats(c.args, dir.path));
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind("typvue-stats: ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << what << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    }
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.log", "folder"})) << "no graph or page made";
    // The limits themselves are accepted.
    for (const char* jobs : {"1", "1024"}) {
        EXPECT_EQ(run(stats({"-j", jobs, "a.log", "folder"}, dir.path)).status, 0) << jobs;
    }
}

#ifndef _WIN32
// Standard input is one log of a study like any other; a read that fails keeps the figures up
// to there and marks the log's line.
TEST(Study, AFailedReadIsMarkedOnItsLine) {
    ScratchDir dir;
    const std::string log = typingLog(50);
    dir.file("after.log", sampleLog);
    int in[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    ASSERT_EQ(write(in[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    ASSERT_EQ(write(in[0], "x", 1), 1);
    close(in[1]);
    Capture capture = startCapture();
    const Child child = spawn(stats({"--json", "-", "after.log"}, dir.path), in[0], capture.out, capture.err);
    close(in[0]);
    const RunResult r = finishCapture(child, capture);
    EXPECT_EQ(r.err, "typvue-stats: reading '-' failed; the figures cover the log up to there\n");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("{\"file\":\"-\",", 0), 0u);
    EXPECT_NE(lines[0].find("\"keystrokes\":50,"), std::string::npos) << "the figures up to the failure";
    EXPECT_EQ(lines[0].substr(lines[0].size() - 18), ",\"readError\":true}");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 19), ",\"readError\":false}");
}

TEST(Study, AFailedWriteSaysSoOnce) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    ScratchDir dir;
    for (int i = 0; i < 40; ++i) {
        dir.file("s/" + std::to_string(i) + ".log", typingLog(2000));
    }
    for (const char* format : {"--csv", "--sessions", "--json"}) {
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        Channels channels;
        channels.out = full;
        const RunResult r = run(stats({format, "-j", "4", "s"}, dir.path), channels);
        close(full);
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(r.err, "typvue-stats: cannot write the output\n") << format;
    }
}

// A log of the study that is standard output itself is refused; the others are written.
// Standard output that is one of the logs would take the others' rows into that log: the
// run writes nothing at all, as for one log, whatever the format.
TEST(Study, ALogThatIsTheOutputRefusesTheWholeRun) {
    ScratchDir dir;
    fs::create_directories(dir.path + "/study");
    dir.file("study/a.log", typingLog(10));
    const std::string target = dir.file("study/b.log", sampleLog);
    dir.file("study/c.log", typingLog(12));
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--sessions", "study"}, {"--csv", "study/a.log", "study/b.log"}, {"study/a.log", "study"}, {"--json", "study"}}) {
        const int out = open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(out, 0);
        Channels channels;
        channels.out = out;
        const RunResult r = run(stats(args, dir.path), channels);
        close(out);
        EXPECT_EQ(r.err, "typvue-stats: 'study/b.log' is the log itself; nothing written\n") << args[0];
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(readFile(target), sampleLog) << args[0] << ": the log is as it was";
    }
    // Standard input is a log too: `--json - b.log < out >> out` would read its own output back.
    const std::string out = dir.file("out", "earlier output\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--json", "-", "study/a.log"}, {"--sessions", "-"}, {"-", "study"}}) {
        const int in = open(out.c_str(), O_RDONLY | O_CLOEXEC);
        const int appended = open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(appended, 0);
        Capture capture = startCapture();
        const Child child = spawn(stats(args, dir.path), in, appended, capture.err);
        close(in);
        close(appended);
        const RunResult r = finishCapture(child, capture);
        EXPECT_EQ(r.err, "typvue-stats: '-' is the log itself; nothing written\n") << args[0] << " " << args[1];
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(readFile(out), "earlier output\n") << args[0] << ": nothing was written into it";
    }
}

#if defined(PRLIMIT_PATH) && !defined(TYPVUE_SANITIZED)
// Under an address-space limit a study cannot make all the threads it asks for: it runs with
// those it could make and writes what one worker writes, or says it is out of memory. It
// never aborts.
TEST(Study, TooFewThreadsAreNoAbort) {
    ScratchDir dir;
    for (std::size_t i = 0; i < 40; ++i) {
        dir.file("s/" + std::to_string(i) + ".log", typingLog(200 + i));
    }
    const RunResult one = run(stats({"--sessions", "-j", "1", "s"}, dir.path));
    ASSERT_EQ(one.status, 0);
    unsigned finished = 0;
    for (const char* limit : {"100000000", "250000000", "400000000", "600000000"}) {
        Launch launch = stats({"--sessions", "-j", "1024", "s"}, dir.path);
        launch.wrapper = {PRLIMIT_PATH, std::string("--as=") + limit, "--"};
        const RunResult r = run(launch);
        EXPECT_EQ(r.signal, 0) << limit << ": " << r.err;
        if (r.status == 0) {
            EXPECT_EQ(r.err, "") << limit;
            EXPECT_TRUE(r.out == one.out) << limit << ": not what one worker writes";
            ++finished;
        } else {
            EXPECT_EQ(r.status, 1) << limit << ": " << r.err;
            EXPECT_EQ(r.err, "typvue-stats: out of memory\n") << limit;
        }
    }
    EXPECT_GT(finished, 0u);
}
#endif
#endif

#ifndef _WIN32
// A file size limit stops a study's pages part way: with SIGXFSZ ignored each page and the
// index say they could not be written and the run fails; at its default the signal ends the
// run. Either way an old page stays whole and no temporary file is left in the folder.
TEST(Study, AFailedWriteOfTheStudysPagesLeavesNoTemporaryFile) {
#ifndef PRLIMIT_PATH
    GTEST_SKIP() << "no prlimit";
#else
    for (const bool ignored : {true, false}) {
        ScratchDir dir;
        fs::create_directories(dir.path + "/study/sub");
        fs::create_directories(dir.path + "/out/sub");
        dir.file("study/a.log", typingLog(2000));
        dir.file("study/sub/b.log", typingLog(3000));
        dir.file("out/sub/b.log.html", "old page");
        Launch launch = stats({"--html", "out", "-j", "1", "study"}, dir.path);
        launch.wrapper = {"/bin/sh", "-c", ignored ? "trap '' XFSZ; exec \"$@\"" : "exec \"$@\"", "sh",
                          PRLIMIT_PATH, "--fsize=4096", "--"};
        const RunResult r = run(launch);
        const std::string what = ignored ? "SIGXFSZ ignored" : "SIGXFSZ";
        if (ignored) {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, "typvue-stats: cannot write 'out/a.log.html'\n"
                             "typvue-stats: cannot write 'out/sub/b.log.html'\n"
                             "typvue-stats: cannot write 'out/index.html'\n")
                << what;
        } else {
            EXPECT_EQ(r.signal, SIGXFSZ) << what << ": " << r.err;
        }
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(readFile(dir.path + "/out/sub/b.log.html"), "old page") << what;
        EXPECT_EQ(filesBelow(dir.path + "/out"), (std::vector<std::string>{"sub/b.log.html"})) << what;
    }
#endif
}
#endif

} // namespace
