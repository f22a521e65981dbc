// Runs the built typvue as a process and compares both of its channels byte for byte.
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testing_files;
namespace fs = std::filesystem;

const std::string banner = "\r\nTyptra report utility\r\nVersion " TYPVUE_VERSION
                           "\r\nCopyright (c) the Typtra project. All rights reserved.\r\n\r\n\r\n";

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when a signal ended the process
    int signal = 0;
};

// Starts typvue with the given arguments and standard descriptors. `cwd` empty: inherit.
pid_t spawn(const std::vector<std::string>& args, int inFd, int outFd, int errFd,
            const std::string& cwd = "", const char* preload = nullptr) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    if (preload != nullptr) {
        environment.push_back(std::string("LD_PRELOAD=") + preload);
    }
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::string program = TYPVUE_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if ((!cwd.empty() && chdir(cwd.c_str()) != 0) || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 ||
            dup2(errFd, 2) < 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

RunResult finish(pid_t pid) {
    RunResult r;
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    }
    return r;
}

// Runs typvue with standard input from `inPath` and both outputs captured in files.
RunResult run(const std::vector<std::string>& args, const std::string& cwd = "",
              const char* preload = nullptr) {
    const std::string outPath = tempPath("stdout");
    const std::string errPath = tempPath("stderr");
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = createFile(outPath);
    const int err = createFile(errPath);
    RunResult r = finish(spawn(args, in, out, err, cwd, preload));
    close(in);
    close(out);
    close(err);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string title(std::string_view displayName) {
    return "   Typtra keystroke report using " + std::string(displayName) + "\r\n\r\n";
}

// A scratch directory, removed with everything in it.
struct ScratchDir {
    fs::path path = tempPath("dir");
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() { fs::remove_all(path); }
    std::string file(const std::string& name, std::string_view bytes) const {
        const fs::path p = path / name;
        fs::create_directories(p.parent_path());
        const int fd = createFile(p.string());
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        return p.string();
    }
};

TEST(Run, TakesOneOfItsThreeWays) {
    ScratchDir dir;
    dir.file("day1.log", sampleLog);
    dir.file("Sub.Dir/Log-2.Dat", sampleLog);
    dir.file("-dash.log", sampleLog);
    fs::create_directories(dir.path / "folder");
    const std::string report = sampleReportBody();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string err;
        std::string out;
        int status;
    } cases[] = {
        {"no log path", {}, banner + "\aUsage is:  TYPVUE <logFile>\r\n\r\n", "", 2},
        {"missing file", {"mylog.dat"}, banner + "\aCan't open file MYLOG.DAT\r\n\r\n", "", 1},
        {"directory", {"folder"}, banner + "\aCan't open file FOLDER\r\n\r\n", "", 1},
        {"readable log", {"day1.log"}, banner, title("DAY1.LOG") + report, 0},
        {"only a-z change in the display name; the path opens as typed",
         {"Sub.Dir/Log-2.Dat"},
         banner,
         title("SUB.DIR/LOG-2.DAT") + report,
         0},
        {"case matters when opening",
         {"sub.dir/log-2.dat"},
         banner + "\aCan't open file SUB.DIR/LOG-2.DAT\r\n\r\n",
         "",
         1},
        {"arguments after the first are ignored",
         {"day1.log", "missing", "-x"},
         banner,
         title("DAY1.LOG") + report,
         0},
        {"a leading dash is a path", {"-dash.log"}, banner, title("-DASH.LOG") + report, 0},
        {"a leading slash is a path",
         {(dir.path / "day1.log").string()},
         banner,
         title(upperAscii((dir.path / "day1.log").string())) + report,
         0},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args, dir.path.string());
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
    }
}

TEST(Run, WritesLogTextsUnchanged) {
    ScratchDir dir;
    const std::string odd("1\r\n2\0"
                          "3\xC3\xA9\xFF",
                          8);
    const struct {
        const char* what;
        std::string log;
        std::string body;
    } cases[] = {
        {"comment of length 0", logHeader(7, 3, 1995, 0, "AB") + commentEntry(0, ""),
         "   Log created by AB on 03/07/1995 at 00:00:00.00\r\n\r\n\r\n" +
             std::string(columnLines) + "\r\n   Comment:  \r\n\r\n"},
        {"texts holding CR LF, NUL and high bytes",
         logHeader(7, 3, 1995, 0, odd) + commentEntry(0, odd),
         "   Log created by " + odd + " on 03/07/1995 at 00:00:00.00\r\n\r\n\r\n" +
             std::string(columnLines) + "\r\n   Comment:  " + odd + "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        dir.file("t.log", c.log);
        RunResult r = run({"t.log"}, dir.path.string());
        EXPECT_EQ(r.out, title("T.LOG") + c.body) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// What a log cut after `size` bytes must report: fields the file leaves out are zero, texts
// hold only what arrived, and only a record read that delivers nothing ends the listing.
std::string expectedBody(std::string_view log) {
    std::string bytes(log);
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        std::string field = at < bytes.size() ? bytes.substr(at, n) : "";
        at += field.size();
        return field;
    };
    auto padded = [](std::string field, std::size_t n) {
        return field + std::string(n - field.size(), '\0');
    };
    auto u16 = [](const std::string& f, std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(f[i]) |
                                     static_cast<unsigned char>(f[i + 1]) << 8);
    };
    const std::string date = padded(take(8), 8);
    const std::string ticks = padded(take(4), 4);
    const std::string creator = take(u16(padded(take(2), 2), 0));
    char dateText[32];
    std::snprintf(dateText, sizeof dateText, "%02u/%02u/%04u", u16(date, 2), u16(date, 0),
                  u16(date, 4));
    auto timeOf = [&u16](const std::string& t) {
        return exactTimeText(static_cast<std::uint32_t>(u16(t, 0) | u16(t, 2) << 16));
    };
    std::string body = "   Log created by " + creator + " on " + dateText + " at " + timeOf(ticks) +
                       "\r\n\r\n\r\n" + std::string(columnLines);
    for (;;) {
        const std::string tick = padded(take(4), 4);
        const std::string rawRecord = take(10);
        if (rawRecord.empty()) {
            return body;
        }
        const std::string record = padded(rawRecord, 10);
        if (u16(record, 0) == 0x0100) {
            body += "\r\n   Comment:  " + take(u16(record, 2)) + "\r\n\r\n";
            continue;
        }
        const unsigned word = u16(record, 4);
        char hex[2][4];
        std::snprintf(hex[0], 4, "%02Xh", word >> 8);
        std::snprintf(hex[1], 4, "%02Xh", word & 0xFF);
        body += keyLine(word == 0x011B ? "Esc" : "Unknown", hex[0], hex[1], timeOf(tick)) + "\r\n";
    }
}

#ifdef FAILING_MALLOC_PATH
TEST(Run, TextsWithoutMemoryAreSkippedAndTheRestIsReported) {
    ScratchDir dir;
    const std::string big(5000, 'x');
    dir.file("big.log", logHeader(7, 3, 1995, 0, big) + commentEntry(0, big) +
                            keystrokeEntry(1000000, 0x011B) + commentEntry(0, "Hi"));
    const RunResult r = run({"big.log"}, dir.path.string(), FAILING_MALLOC_PATH);
    EXPECT_EQ(r.out,
              title("BIG.LOG") + "   Log created by  on 03/07/1995 at 00:00:00.00\r\n\r\n\r\n" +
                  std::string(columnLines) + "\r\n   Comment:  \r\n\r\n" +
                  keyLine("Esc", "01h", "1Bh", "15:15:25.49") + "\r\n\r\n   Comment:  Hi\r\n\r\n");
    EXPECT_EQ(r.status, 0);
}
#endif

TEST(Run, ReportsALogCutAtEveryLength) {
    ScratchDir dir;
    ASSERT_EQ(expectedBody(sampleLog), sampleReportBody());
    for (std::size_t size = 0; size <= sampleLog.size(); ++size) {
        dir.file("cut.log", sampleLog.substr(0, size));
        RunResult r = run({"cut.log"}, dir.path.string());
        EXPECT_EQ(r.out, title("CUT.LOG") + expectedBody(sampleLog.substr(0, size)))
            << size << " bytes";
        EXPECT_EQ(r.err, banner) << size << " bytes";
        EXPECT_EQ(r.status, 0) << size << " bytes";
    }
}

TEST(Example, ReportMatchesTheExpectedFile) {
    RunResult r = run({"day1.log"}, EXAMPLES_DIR);
    EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/day1.report"));
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.status, 0);
}

TEST(Example, FilesAreWhatTheGeneratorWrites) {
    ScratchDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        execl(MAKELOG_PATH, MAKELOG_PATH, dir.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    for (const char* name : {"day1.log", "day1.report"}) {
        EXPECT_EQ(readFile((dir.path / name).string()),
                  readFile(std::string(EXAMPLES_DIR "/") + name))
            << name;
    }
}

// Writes `bytes` into `fd` in pieces of 1 to 7 bytes with short pauses, then closes it.
void feedSlowly(int fd, const std::string& bytes) {
    std::size_t at = 0;
    for (std::size_t piece = 1; at < bytes.size(); piece = piece % 7 + 1) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        ASSERT_EQ(write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
        at += n;
        if (at % 64 < 8) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    close(fd);
}

TEST(Pipes, LogPipedInThroughStdinGivesTheFileReport) {
    const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    const std::string outPath = tempPath("stdout");
    const int out = createFile(outPath);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn({"/dev/stdin"}, in[0], out, devNull);
    close(in[0]);
    feedSlowly(in[1], log);
    RunResult r = finish(pid);
    close(out);
    close(devNull);
    const std::string report = readFile(EXAMPLES_DIR "/day1.report");
    const std::string body = report.substr(report.find("   Log created by "));
    EXPECT_EQ(readFile(outPath), title("/DEV/STDIN") + body);
    EXPECT_EQ(r.status, 0);
    fs::remove(outPath);
}

// Reads from `fd` until `text` has arrived or a second has passed.
bool awaitText(int fd, std::string& seen, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) {
            return false;
        }
        char buf[4096];
        if (p.revents != 0) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            seen.append(buf, static_cast<std::size_t>(n));
        }
    }
    return true;
}

TEST(Pipes, ReportsEachEntryAsItArrives) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = spawn({"/dev/stdin"}, in[0], out[1], devNull);
    close(in[0]);
    close(out[1]);
    close(devNull);

    std::string seen;
    const std::string header = logHeader(7, 3, 1995, 0, "AB");
    ASSERT_EQ(write(in[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
    EXPECT_TRUE(awaitText(out[0], seen, columnLines));
    const std::uint16_t words[] = {0x1E61, 0x3062, 0x2E63};
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        const std::string entry = keystrokeEntry(19, words[i]);
        ASSERT_EQ(write(in[1], entry.data(), entry.size()), 14);
        // The line must be out while the writer still holds the pipe open.
        char hex[2][4];
        std::snprintf(hex[0], 4, "%02Xh", words[i] >> 8);
        std::snprintf(hex[1], 4, "%02Xh", words[i] & 0xFF);
        EXPECT_TRUE(
            awaitText(out[0], seen, keyLine(names[i], hex[0], hex[1], "00:00:01.04") + "\r\n"))
            << names[i];
    }
    close(in[1]);
    char rest[256];
    while (read(out[0], rest, sizeof rest) > 0) {
    }
    close(out[0]);
    EXPECT_EQ(finish(pid).status, 0);
}

TEST(Output, FailedWritesEndTheRunWithStatusOne) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string errPath = tempPath("stderr");
    const int err = createFile(errPath);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const RunResult r = finish(spawn({EXAMPLES_DIR "/day1.log"}, in, full, err));
    close(full);
    close(err);
    close(in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(errPath), banner); // the failure itself is silent
    fs::remove(errPath);
}

TEST(Output, ClosedPipeEndsTheRunLikeCat) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const RunResult r = finish(spawn({EXAMPLES_DIR "/day1.log"}, devNull, out[1], devNull));
    close(out[1]);
    close(devNull);
    EXPECT_EQ(r.signal, SIGPIPE);
}

TEST(Output, NonBlockingStandardOutputLosesNothing) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(out[1], F_SETPIPE_SZ, 4096); // small, so the writer meets a full pipe often
#endif
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = spawn({"day1.log"}, devNull, out[1], devNull, EXAMPLES_DIR);
    close(out[1]);
    close(devNull);
    std::string got;
    char buf[512];
    for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n == 0) {
            break;
        }
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    EXPECT_EQ(finish(pid).status, 0);
    EXPECT_EQ(got, readFile(EXAMPLES_DIR "/day1.report"));
}

} // namespace
