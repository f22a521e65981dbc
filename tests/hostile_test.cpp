// Logs and consoles that no well-behaved caller would hand over: damaged and hostile files,
// paths that cannot be opened, and standard output that fails. Each case checks both
// channels and how the process ended.
#include "process.h"
#include "report_shape.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace testing_files;
using namespace process;
namespace fs = std::filesystem;

// `entries` keystrokes of steady typing, with a comment every 200 entries.
[[maybe_unused]] std::string typingLog(std::size_t entries) {
    std::string log = logHeader(22, 12, 2026, 655360, "load test");
    log.reserve(log.size() + entries * 15);
    const std::uint16_t words[] = {0x1E61, 0x3062, 0x2E63, 0x3920, 0x1C0D, 0x0E08, 0x4BE0};
    for (std::size_t i = 0; i < entries; ++i) {
        const auto ticks = static_cast<std::uint32_t>(655360 + i * 3);
        log += i % 200 == 199 ? commentEntry(ticks, "checkpoint")
                              : keystrokeEntry(ticks, words[i % std::size(words)]);
    }
    return log;
}

const std::string& exampleLog() {
    static const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    return log;
}

#ifndef _WIN32
// Writes `bytes` into the FIFO at `path` a few bytes at a time, pausing between pieces.
void feedFifo(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (std::size_t at = 0; at < bytes.size(); at += 5) {
        const std::size_t n = std::min<std::size_t>(5, bytes.size() - at);
        ASSERT_EQ(write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
        if (at % 500 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    close(fd);
}
#endif

enum class Output { captured, closed, devFull, pipeClosedEarly };

struct HostileCase {
    std::string what;
    std::string path; // the argument, relative to the scratch directory
    std::string log;  // written to `path` first, unless `noFile`
    bool noFile = false;
    bool fifo = false; // `path` is a FIFO that a slow writer fills with `log`
    Output output = Output::captured;
    std::string err = banner;
    bool openFails = false; // standard output empty, "Can't open file" on standard error
    int status = 0;
    int signal = 0;
};

#ifndef _WIN32
// Runs a case whose standard output is not a captured file.
RunResult runWithSpecialOutput(const HostileCase& c, const Launch& launch) {
    RunResult r;
    if (c.output == Output::pipeClosedEarly) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFD, FD_CLOEXEC); // the child must not hold the read end open
        const std::string errPath = tempPath("stderr");
        const int err = createFile(errPath);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const Child child = spawn(launch, in, fds[1], err);
        close(fds[1]);
        char some[100];
        EXPECT_GT(read(fds[0], some, sizeof some), 0) << c.what;
        close(fds[0]);
        r = finish(child);
        close(err);
        close(in);
        r.err = readFile(errPath);
        fs::remove(errPath);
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
    if (!c.noFile && !c.fifo) {
        dir.file(c.path, c.log);
    }
    std::thread writer;
#ifndef _WIN32
    if (c.fifo) {
        const std::string full = dir.path + "/" + c.path;
        ASSERT_EQ(mkfifo(full.c_str(), 0600), 0) << c.what;
        writer = std::thread(feedFifo, full, c.log);
    }
    const Launch launch{{c.path}, dir.path};
    const RunResult r =
        c.output == Output::captured ? run(launch) : runWithSpecialOutput(c, launch);
#else
    const RunResult r = run({{c.path}, dir.path});
#endif
    if (writer.joinable()) {
        writer.join();
    }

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
        EXPECT_EQ(report_shape::checkBody(c.log, std::string_view(r.out).substr(head.size())), "")
            << c.what;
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
        {"empty file", "empty.log", ""},
        {"header only", "header.log", header},
        {"creator length 65,535, file ends early", "creator.log",
         logHeader(7, 3, 1995, 0, "").substr(0, 12) + le16(65535) + "cut short"},
        {"comment length 65,535, file ends early", "comment.log",
         header + le32(1) + le16(0x0100) + le16(65535) + std::string(6, '\0') + "cut short"},
        {"all 0xFF bytes", "ff.log", std::string(4096, '\xFF')},
        {"random noise", "noise.log", noise},
        // UTF-8 only: Windows names files in UTF-16, which cannot hold other bytes.
        {"blanks, non-ASCII bytes and a leading dash", "-my log \xC3\xA9t\xC3\xA9.log",
         exampleLog()},
    };
    HostileCase missing{"does not exist", "missing.log", "", true};
    missing.openFails = true;
    missing.status = 1;
    HostileCase directory = missing;
    directory.what = "a directory";
    directory.path = "folder";
    cases.insert(cases.end(), {missing, directory});

    ScratchDir dir;
    fs::create_directory(dir.path + "/folder");
    for (const HostileCase& c : cases) {
        runCase(c, dir);
    }
}

TEST(Hostile, DevicesPipesAndLinks) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs, /dev/full, SIGPIPE or unprivileged symbolic links on Windows";
#else
    std::string latin1Name = "caf\xE9.log"; // a byte that is not UTF-8 is a name on POSIX
    std::vector<HostileCase> cases = {
        {"slow writer through a FIFO", "fifo", exampleLog(), false, true},
        {"a name that is not UTF-8", latin1Name, exampleLog()},
    };
    HostileCase dangling{"a dangling symbolic link", "dangling.log", "", true};
    dangling.openFails = true;
    dangling.status = 1;
    HostileCase closed{"standard output closed", "closed.log", exampleLog()};
    closed.output = Output::closed;
    closed.status = 1;
    HostileCase full = closed;
    full.what = "standard output on /dev/full";
    full.path = "full.log";
    full.output = Output::devFull;
    HostileCase early{"standard output a pipe closed early", "early.log", typingLog(20000)};
    early.output = Output::pipeClosedEarly;
    early.signal = SIGPIPE;
    cases.insert(cases.end(), {dangling, closed, early});
    if (access("/dev/full", W_OK) == 0) {
        cases.push_back(full);
    } else {
        std::printf("[ SKIPPED  ] standard output on /dev/full: this system has no /dev/full\n");
    }

    ScratchDir dir;
    fs::create_symlink(dir.path + "/nowhere", dir.path + "/dangling.log");
    for (const HostileCase& c : cases) {
        runCase(c, dir);
    }
#endif
}

TEST(Hostile, LogCutAtEveryByteOffset) {
#ifdef TYPVUE_UNDER_WINE
    GTEST_SKIP() << "4,763 process starts under wine take minutes, and wine has been seen to "
                    "lose a child's output once in thousands; the small log is cut at every "
                    "length in Run.ReportsALogCutAtEveryLength";
#endif
    ScratchDir dir;
    const std::string& log = exampleLog();
    for (std::size_t size = 0; size <= log.size(); ++size) {
        runCase({"cut after " + std::to_string(size) + " bytes", "cut.log", log.substr(0, size)},
                dir);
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
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "running as root without setpriv: cannot test an unreadable file";
        }
        fs::permissions(dir.path, fs::perms::all);
        launch.program = dir.path + "/typvue";
        fs::copy_file(TYPVUE_PATH, launch.program);
        launch.wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const RunResult r = run(launch);
    EXPECT_EQ(r.err, banner + "\aCan't open file LOCKED.LOG\r\n\r\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
#endif
}

// The largest thing held is one text, so memory must not grow with the log.
TEST(Hostile, MemoryDoesNotGrowWithTheLog) {
#if defined(TYPVUE_SANITIZED)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine; measured without it";
#elif defined(_WIN32)
    GTEST_SKIP() << "peak memory is read with wait4, which Windows lacks";
#else
    ScratchDir dir;
    dir.file("small.log", typingLog(400));     // holds comments too, so both use the heap
    dir.file("large.log", typingLog(1500000)); // about 21 MB
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Launch launch{{"small.log"}, dir.path};
    launch.fixedLayout = true;
    const RunResult small = run(launch, devNull);
    launch.args = {"large.log"};
    const RunResult large = run(launch, devNull);
    close(devNull);
    ASSERT_EQ(small.status, 0);
    ASSERT_EQ(large.status, 0);
    EXPECT_LE(large.maxRssKiB, small.maxRssKiB + 64)
        << "small log: " << small.maxRssKiB << " KiB, large log: " << large.maxRssKiB << " KiB";
#endif
}

// Inputs the fuzzer once found troublesome, and its seeds, replayed on every test run.
TEST(Hostile, FuzzRegressionsAndSeedsStillReport) {
    ScratchDir dir;
    for (const char* folder : {FUZZ_DIR "/regressions", FUZZ_DIR "/corpus"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "README") {
                runCase({entry.path().filename().string(), "replay.log",
                         readFile(entry.path().string())},
                        dir);
            }
        }
    }
}

} // namespace
