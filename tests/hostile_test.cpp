// Logs and consoles that no well-behaved caller would hand over: damaged and hostile files,
// paths that cannot be opened, and standard output that fails. Each case checks both
// channels and how the process ended.
#include "expected_report.h"
#include "process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <sstream>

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

// The example's names, from its own report.
[[maybe_unused]] std::string exampleName(std::uint16_t keyWord) {
    static const std::map<std::uint16_t, std::string> names = [] {
        std::map<std::uint16_t, std::string> found;
        const std::string report = readFile(EXAMPLES_DIR "/day1.report");
        for (std::size_t at = 0; (at = report.find("\r\n   ", at)) != std::string::npos; at += 2) {
            const std::string line = report.substr(at + 2, 77);
            if (line.size() == 77 && line[38] == 'h' && line[54] == 'h') {
                const auto word = static_cast<std::uint16_t>(std::stoul(line.substr(36, 2), nullptr, 16) << 8 |
                                                             std::stoul(line.substr(52, 2), nullptr, 16));
                found[word] = line.substr(3, line.find_last_not_of(' ', 26) - 2);
            }
        }
        return found;
    }();
    return names.at(keyWord);
}

const std::string& exampleLog() {
    static const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    return log;
}

enum class Output { captured, closed, devFull, pipeClosedEarly };

struct HostileCase {
    std::string what;
    std::string path; // the argument, relative to the scratch directory
    std::string log;  // written to `path` first, unless `noFile`
    bool noFile = false;
    Output output = Output::captured;
    std::string err = banner;
    bool openFails = false; // standard output empty, "Can't open file" on standard error
    int status = 0;
    int signal = 0;
    NameOf names = nullptr; // when given, the report must be exactly the expected one
};

#ifndef _WIN32
// Runs a case whose standard output is not a captured file.
RunResult runWithSpecialOutput(const HostileCase& c, const Launch& launch) {
    RunResult r;
    if (c.output == Output::pipeClosedEarly) {
        const Pipe out = makePipe();
        Capture capture = startCapture();
        const int in = openNullDevice();
        const Child child = spawn(launch, in, out.write, capture.err);
        close(out.write);
        close(in);
        char some[100];
        EXPECT_GT(read(out.read, some, sizeof some), 0) << c.what;
        close(out.read);
        r = finishCapture(child, capture);
        r.out.clear();
    } else if (c.output == Output::devFull) {
        const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
        EXPECT_GE(devFull, 0) << "no /dev/full";
        r = run(launch, devFull);
        close(devFull);
    } else {
        r = run(launch, closedFd);
    }
    return r;
}
#endif

void runCase(const HostileCase& c, const ScratchDir& dir) {
    if (!c.noFile) {
        dir.file(c.path, c.log);
    }
#ifndef _WIN32
    const Launch launch{{c.path}, dir.path};
    const RunResult r =
        c.output == Output::captured ? run(launch) : runWithSpecialOutput(c, launch);
#else
    const RunResult r = run({{c.path}, dir.path});
#endif

    const std::string displayName = upperAscii(c.path);
    if (c.openFails) {
        EXPECT_EQ(r.err, banner + "\aCan't open file " + displayName + "\r\n\r\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    } else {
        EXPECT_EQ(r.err, c.err) << c.what;
    }
    if (!c.openFails && c.output == Output::captured) {
        const std::string head = title(displayName);
        ASSERT_EQ(r.out.substr(0, head.size()), head) << c.what;
        if (c.names != nullptr) {
            EXPECT_EQ(r.out.substr(head.size()), expectedBody(c.log, c.names)) << c.what;
        } else {
            EXPECT_EQ(checkBody(c.log, std::string_view(r.out).substr(head.size())), "")
                << c.what;
        }
    }
    EXPECT_EQ(r.status, c.signal != 0 ? -1 : c.status) << c.what;
    EXPECT_EQ(r.signal, c.signal) << c.what;
}

TEST(Hostile, NoInputCrashesHangsOrGoesUnreported) {
    std::mt19937 noiseSource(20261222);
    std::string noise(65536, '\0');
    for (char& b : noise) {
        b = static_cast<char>(noiseSource());
    }
    const std::string header = std::string(sampleLog.substr(0, 16));
    std::vector<HostileCase> cases = {
        {.what = "empty file", .path = "empty.log", .log = ""},
        {.what = "header only", .path = "header.log", .log = header},
        {.what = "creator length 65,535, file ends early", .path = "creator.log",
         .log = logHeader(7, 3, 1995, 0, "").substr(0, 12) + le16(65535) + "cut short"},
        {.what = "comment length 65,535, file ends early", .path = "comment.log",
         .log = header + le32(1) + le16(0x0100) + le16(65535) + std::string(6, '\0') +
                "cut short"},
        {.what = "all 0xFF bytes", .path = "ff.log", .log = std::string(4096, '\xFF')},
        {.what = "random noise", .path = "noise.log", .log = noise},
        // UTF-8 only: Windows names files in UTF-16, which cannot hold other bytes.
        {.what = "blanks, non-ASCII bytes and a leading dash",
         .path = "-my log \xC3\xA9t\xC3\xA9.log", .log = exampleLog()},
    };
    cases.push_back({.what = "does not exist", .path = "missing.log", .noFile = true,
                     .openFails = true, .status = 1});
    cases.push_back(
        {.what = "a directory", .path = "folder", .noFile = true, .openFails = true, .status = 1});

    ScratchDir dir;
    fs::create_directory(dir.path + "/folder");
    for (const HostileCase& c : cases) {
        runCase(c, dir);
    }
}

TEST(Hostile, DevicesPipesAndLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "no names outside UTF-8, SIGPIPE or unprivileged symbolic links on Windows";
#else
    std::vector<HostileCase> cases = {
        {.what = "a name that is not UTF-8", .path = "caf\xE9.log", .log = exampleLog()},
        {.what = "a dangling symbolic link", .path = "dangling.log", .noFile = true,
         .openFails = true, .status = 1},
        {.what = "standard output closed", .path = "closed.log", .log = exampleLog(),
         .output = Output::closed, .status = 1},
        {.what = "standard output a pipe closed early", .path = "early.log",
         .log = typingLog(20000), .output = Output::pipeClosedEarly, .signal = SIGPIPE},
    };

    ScratchDir dir;
    fs::create_symlink(dir.path + "/nowhere", dir.path + "/dangling.log");
    for (const HostileCase& c : cases) {
        runCase(c, dir);
    }
#endif
}

TEST(Hostile, StandardOutputOnAFullDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full on Windows";
#else
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "this system has no /dev/full";
    }
    ScratchDir dir;
    runCase({.what = "standard output on /dev/full", .path = "full.log", .log = exampleLog(),
             .output = Output::devFull, .status = 1},
            dir);
#endif
}

// Every length of the example is cut in this process (Report/CutExample); these cuts check
// the same through the program itself: every length of the small sample, exactly, and cuts
// inside each part of the example, by their shape.
TEST(Hostile, LogCutShortReportsWhatArrived) {
    const std::string& example = exampleLog();
    std::vector<std::size_t> everyLength(sampleLog.size() + 1);
    std::iota(everyLength.begin(), everyLength.end(), std::size_t{0});
    const struct {
        std::string what;
        std::string log;
        std::vector<std::size_t> sizes;
        NameOf names;
    } cases[] = {
        {"the sample", std::string(sampleLog), everyLength, sampleName},
        {"the example", example,
         {0, 1, 8, 13, 14, 20, 60, 61, 70, 74, 1000, example.size() - 1}, nullptr},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        for (const std::size_t size : c.sizes) {
            runCase({.what = c.what + " cut after " + std::to_string(size) + " bytes",
                     .path = "cut.log", .log = c.log.substr(0, size), .names = c.names},
                    dir);
        }
    }
}

TEST(Hostile, UnreadableFile) {
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX permission bits on Windows";
#else
    ScratchDir dir;
    const std::string path = dir.file("locked.log", sampleLog);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    Launch launch{{"locked.log"}, dir.path};
    if (geteuid() == 0) {
        // Permissions do not stop root: read as the unprivileged user instead, with a copy of
        // the program that this user may run.
#ifdef SETPRIV_PATH
        fs::permissions(dir.path, fs::perms::all);
        launch.program = dir.path + "/typvue";
        fs::copy_file(TYPVUE_PATH, launch.program);
        launch.wrapper = {SETPRIV_PATH, "--reuid=65534", "--regid=65534", "--clear-groups"};
#else
        GTEST_SKIP() << "running as root without setpriv: cannot test an unreadable file";
#endif
    }
    const RunResult r = run(launch);
    EXPECT_EQ(r.err, banner + "\aCan't open file LOCKED.LOG\r\n\r\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
#endif
}

#ifndef _WIN32
enum class Fault { deadStandardError, closedOutputIgnoringSigpipe, closedOutput, appendedToLog,
                   readWriteOnLog };

// Channels that fail in the ways a pipeline or a slip at the shell makes them fail.
TEST(Hostile, FailingChannelsNeitherLoseTheReportNorRunForever) {
    const struct {
        const char* what;
        Fault fault;
        int status = 0;
        int signal = 0;
    } cases[] = {
        {.what = "a dead standard error pipe costs only the banner",
         .fault = Fault::deadStandardError},
        {.what = "/dev/zero into a closed pipe with SIGPIPE ignored ends with status 1",
         .fault = Fault::closedOutputIgnoringSigpipe, .status = 1},
        {.what = "/dev/zero into a closed pipe ends by SIGPIPE", .fault = Fault::closedOutput,
         .status = -1, .signal = SIGPIPE},
        {.what = "appending to the log itself leaves it unchanged",
         .fault = Fault::appendedToLog, .status = 1},
        {.what = "standard output open read-write on the log leaves it unchanged",
         .fault = Fault::readWriteOnLog, .status = 1},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const std::string logPath = dir.file("self.log", exampleLog());
        Launch launch{{"self.log"}, dir.path};
        Channels channels;
        int ours = -1; // the descriptor the case opened for the program
        switch (c.fault) {
        case Fault::deadStandardError: {
            const Pipe dead = makePipe();
            close(dead.read);
            channels.err = ours = dead.write;
            break;
        }
        case Fault::closedOutputIgnoringSigpipe:
        case Fault::closedOutput: {
            launch.args = {"/dev/zero"};
            launch.ignoreSigpipe = c.fault == Fault::closedOutputIgnoringSigpipe;
            const Pipe dead = makePipe();
            close(dead.read);
            channels.out = ours = dead.write;
            break;
        }
        case Fault::appendedToLog:
            channels.out = ours = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            break;
        case Fault::readWriteOnLog:
            channels.out = ours = open(logPath.c_str(), O_RDWR | O_CLOEXEC);
            break;
        }
        ASSERT_GE(ours, 0) << c.what;
        const auto started = std::chrono::steady_clock::now();
        const RunResult r = run(launch, channels);
        const auto took = std::chrono::steady_clock::now() - started;
        close(ours);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.signal, c.signal) << c.what;
        switch (c.fault) {
        case Fault::deadStandardError:
            EXPECT_EQ(r.out, title("SELF.LOG") + expectedBody(exampleLog(), exampleName))
                << c.what;
            break;
        case Fault::closedOutputIgnoringSigpipe:
        case Fault::closedOutput:
            EXPECT_LT(took, std::chrono::seconds(1)) << c.what;
            break;
        case Fault::appendedToLog:
        case Fault::readWriteOnLog:
            EXPECT_EQ(readFile(logPath), exampleLog()) << c.what;
            EXPECT_EQ(r.err, banner + "\aCan't open file SELF.LOG\r\n\r\n") << c.what;
            break;
        }
    }
}
#endif

#if defined(STRACE_PATH) && defined(ENV_PATH)
// LeakSanitizer cannot run under a tracer; leaks are looked for everywhere else.
std::vector<std::string> traced(const std::string& trace) {
    return {ENV_PATH, "ASAN_OPTIONS=detect_leaks=0", STRACE_PATH, "-o", trace, "-qq",
            "-e", "trace=read,openat"};
}

// Makes read number `failAt` of the log fail with EIO (0: none fails) and returns the run,
// with the sizes that the log's reads delivered in `delivered`.
RunResult runWithFailedRead(const std::string& dir, unsigned loaderReads, unsigned failAt,
                            std::vector<std::size_t>* delivered = nullptr) {
    const std::string trace = tempPath("trace");
    Launch launch{{"failing.log"}, dir};
    launch.wrapper = traced(trace);
    if (failAt > 0) {
        launch.wrapper.push_back("-e");
        launch.wrapper.push_back("inject=read:error=EIO:when=" + std::to_string(loaderReads + failAt));
    }
    launch.program = TYPVUE_PATH;
    RunResult r = run(launch);
    if (delivered != nullptr) {
        // Reads after the log's open are the log's: "read(3, ..., 8) = 8".
        std::istringstream lines(readFile(trace));
        bool opened = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("failing.log") != std::string::npos) {
                opened = true;
            } else if (opened && line.rfind("read(", 0) == 0) {
                delivered->push_back(std::stoul(line.substr(line.rfind('=') + 1)));
            }
        }
    }
    fs::remove(trace);
    return r;
}

// For every read request the sample log makes, that one read fails: the report is exactly
// the report of the log cut where the read began, and the status says it is not the whole log.
TEST(Hostile, AFailedReadEndsTheReportWhereTheReadBegan) {
    ScratchDir dir;
    const std::string log = std::string(sampleLog) + keystrokeEntry(19, 0x011B);
    dir.file("failing.log", log);
    // Count the reads the dynamic loader makes before the log is opened.
    const std::string trace = tempPath("trace");
    Launch count{{"failing.log"}, dir.path};
    count.wrapper = traced(trace);
    ASSERT_EQ(run(count).status, 0);
    unsigned loaderReads = 0;
    {
        std::istringstream lines(readFile(trace));
        for (std::string line; std::getline(lines, line) && line.find("failing.log") == std::string::npos;) {
            loaderReads += line.rfind("read(", 0) == 0 ? 1u : 0u;
        }
    }
    fs::remove(trace);
    std::vector<std::size_t> delivered;
    ASSERT_EQ(runWithFailedRead(dir.path, loaderReads, 0, &delivered).status, 0);
    ASSERT_EQ(delivered.size(), 13u); // header 4, three entries 2 each plus a text, the end 2
    std::size_t begins = 0;
    for (unsigned n = 1; n <= delivered.size(); ++n) {
        const RunResult r = runWithFailedRead(dir.path, loaderReads, n);
        EXPECT_EQ(r.out, title("FAILING.LOG") + expectedBody(log.substr(0, begins), sampleName))
            << "read " << n << " fails at byte " << begins;
        EXPECT_EQ(r.status, 1) << "read " << n;
        begins += delivered[n - 1];
    }
}
#endif

// Inputs the fuzzer once found troublesome, and its seeds, replayed on every test run.
TEST(Hostile, FuzzRegressionsAndSeedsStillReport) {
    ScratchDir dir;
    for (const char* folder : {FUZZ_DIR "/regressions", FUZZ_DIR "/corpus"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "README") {
                runCase({.what = entry.path().filename().string(), .path = "replay.log",
                         .log = readFile(entry.path().string())},
                        dir);
            }
        }
    }
}

} // namespace
