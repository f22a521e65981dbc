// Runs the built typvue as a process and compares both of its channels byte for byte.
#include "process.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using namespace testing_files;
using namespace process;
namespace fs = std::filesystem;

TEST(Run, TakesOneOfItsThreeWays) {
    ScratchDir dir;
    dir.file("day1.log", sampleLog);
    dir.file("Sub.Dir/Log-2.Dat", sampleLog);
    dir.file("-dash.log", sampleLog);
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
        {"readable log", {"day1.log"}, banner, title("DAY1.LOG") + report, 0},
        {"only a-z change in the display name; the path opens as typed",
         {"Sub.Dir/Log-2.Dat"},
         banner,
         title("SUB.DIR/LOG-2.DAT") + report,
         0},
#ifndef _WIN32 // Windows file systems ignore case, and absolute paths start with a drive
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
         {dir.path + "/day1.log"},
         banner,
         title(upperAscii(dir.path + "/day1.log")) + report,
         0},
#endif
    };
    for (const auto& c : cases) {
        RunResult r = run({c.args, dir.path});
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
        RunResult r = run({{"t.log"}, dir.path});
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
TEST(Run, ReportsInFullWhenMemoryForTextsRunsOut) {
    ScratchDir dir;
    const std::string big(5000, 'x');
    const std::string log = logHeader(7, 3, 1995, 0, big) + commentEntry(0, big) +
                            keystrokeEntry(1000000, 0x011B) + commentEntry(0, "Hi");
    dir.file("big.log", log);
    Launch launch{{"big.log"}, dir.path};
    launch.preload = FAILING_MALLOC_PATH;
    const RunResult r = run(launch);
    EXPECT_EQ(r.out, title("BIG.LOG") + "   Log created by " + big +
                         " on 03/07/1995 at 00:00:00.00\r\n\r\n\r\n" + std::string(columnLines) +
                         "\r\n   Comment:  " + big + "\r\n\r\n" +
                         keyLine("Esc", "01h", "1Bh", "15:15:25.49") +
                         "\r\n\r\n   Comment:  Hi\r\n\r\n");
    EXPECT_EQ(r.status, 0);
}
#endif

TEST(Run, ReportsALogCutAtEveryLength) {
    ScratchDir dir;
    ASSERT_EQ(expectedBody(sampleLog), sampleReportBody());
    for (std::size_t size = 0; size <= sampleLog.size(); ++size) {
        dir.file("cut.log", sampleLog.substr(0, size));
        RunResult r = run({{"cut.log"}, dir.path});
        EXPECT_EQ(r.out, title("CUT.LOG") + expectedBody(sampleLog.substr(0, size)))
            << size << " bytes";
        EXPECT_EQ(r.err, banner) << size << " bytes";
        EXPECT_EQ(r.status, 0) << size << " bytes";
    }
}

TEST(Example, ReportMatchesTheExpectedFile) {
    RunResult r = run({{"day1.log"}, EXAMPLES_DIR});
    EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/day1.report"));
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.status, 0);
}

TEST(Example, FilesAreWhatTheGeneratorWrites) {
    ScratchDir dir;
    Launch launch{{dir.path}};
    launch.program = MAKELOG_PATH;
    ASSERT_EQ(run(launch).status, 0);
    for (const char* name : {"day1.log", "day1.report"}) {
        EXPECT_EQ(readFile(dir.path + "/" + name), readFile(std::string(EXAMPLES_DIR "/") + name))
            << name;
    }
}

#ifdef _WIN32
TEST(Pipes, LogPipedInThroughStdinGivesTheFileReport) {
    GTEST_SKIP() << "no /dev/stdin on Windows";
}
TEST(Pipes, ReportsEachEntryAsItArrives) {
    GTEST_SKIP() << "no /dev/stdin on Windows";
}
TEST(Output, NonBlockingStandardOutputLosesNothing) {
    GTEST_SKIP() << "no non-blocking pipes on Windows";
}
#else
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
    const Child pid = spawn({{"/dev/stdin"}}, in[0], out, devNull);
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
    const Child pid = spawn({{"/dev/stdin"}}, in[0], out[1], devNull);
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

TEST(Output, NonBlockingStandardOutputLosesNothing) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    fcntl(out[1], F_SETFL, O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(out[1], F_SETPIPE_SZ, 4096); // small, so the writer meets a full pipe often
#endif
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const Child pid = spawn({{"day1.log"}, EXAMPLES_DIR}, devNull, out[1], devNull);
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

#endif

} // namespace
