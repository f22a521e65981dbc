// Runs the built typvue as a process and compares both of its channels byte for byte.
#include "expected_report.h"
#include "process.h"
#include "temp_files.h"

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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace support;
using namespace process;
namespace fs = std::filesystem;

// Each row fixes both channels and the exit status together: no argument gives 2, a path that
// can't be opened gives 1, a printed report gives 0. The banner is expected on standard error in
// all of them, so standard output holds the report alone and stays empty on failure.
TEST(Run, TakesOneOfItsThreeWays) {
    ScratchDir dir;
    dir.file("day1.log", sampleLog);
    dir.file("Sub.Dir/Log-2.Dat", sampleLog);
    dir.file("-dash.log", sampleLog);
    // One body serves every readable row because the files hold the same log; only the title
    // changes with the path as typed.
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
    // The literal is split after \0 because the digit 3 would otherwise join the octal escape and
    // make the single byte \3. The explicit length is needed since a plain C string would end at
    // the NUL.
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
        // Each case overwrites the same t.log, so the expected title stays the same.
        dir.file("t.log", c.log);
        RunResult r = run({{"t.log"}, dir.path});
        EXPECT_EQ(r.out, title("T.LOG") + c.body) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// The log is named relative to its own directory because the title repeats the path as given; an
// absolute path would change the report's first line.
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
    // Asserted, so that a generator that failed is reported as such and not as a difference
    // between files.
    ASSERT_EQ(run(launch).status, 0);
    for (const char* name : {"day1.log", "day1.report"}) {
        EXPECT_EQ(readFile(dir.path + "/" + name), readFile(std::string(EXAMPLES_DIR "/") + name))
            << name;
    }
}

TEST(Example, FuzzSeedsAreWhatTheSeedWriterWrites) {
    ScratchDir dir;
    Launch launch{{dir.path}};
    launch.program = MAKE_SEEDS_PATH;
    ASSERT_EQ(run(launch).status, 0);
    std::size_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(FUZZ_DIR "/corpus")) {
        const std::string name = entry.path().filename().string();
        // day1.log is taken from the examples, not from the seed writer's output. The other seeds
        // are looked up by name, so the order in which the directory is listed does not matter.
        const std::string written =
            name == "day1.log" ? readFile(EXAMPLES_DIR "/day1.log") : readFile(dir.path + "/" + name);
        EXPECT_EQ(readFile(entry.path().string()), written) << name;
        ++seeds;
    }
    // Catches a seed that is written but absent from the corpus, which the loop above can't
    // notice. The 1 is day1.log: if the writer makes 5 files, the corpus must hold 6.
    EXPECT_EQ(seeds, static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path),
                                                            fs::directory_iterator())) + 1);
}

#ifdef _WIN32
// The same test names stand in both branches, so Windows lists these as skipped and not as absent.
TEST(Pipes, ASlowlyFedLogGivesTheFileReport) {
    GTEST_SKIP() << "no /dev/stdin or FIFOs on Windows";
}
TEST(Pipes, ReportsEachEntryAsItArrives) {
    GTEST_SKIP() << "no /dev/stdin on Windows";
}
TEST(Output, NonBlockingStandardOutputLosesNothing) {
    GTEST_SKIP() << "no non-blocking pipes on Windows";
}
#else
// The log arrives a few bytes at a time, through standard input or a named FIFO.
TEST(Pipes, ASlowlyFedLogGivesTheFileReport) {
    const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    const std::string report = readFile(EXAMPLES_DIR "/day1.report");
    // The title line is cut off because it names the path, which differs for each way of feeding
    // the log.
    const std::string body = report.substr(report.find("   Log created by "));
    ScratchDir dir;
    Channels slowly;
    slowly.input = log;
    slowly.slowInput = true;
    RunResult r = run({{"/dev/stdin"}, dir.path}, slowly);
    EXPECT_EQ(r.out, title("/DEV/STDIN") + body);
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.status, 0);

    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Capture capture = startCapture();
    const int devNull = openNullDevice();
    // The child must be started before the FIFO is opened for writing: that open blocks until a
    // reader has the other end, so the reverse order would hang. Its standard input is the null
    // device, so the log can reach it only through the FIFO.
    const Child pid = spawn({{"fifo"}, dir.path}, devNull, capture.out, capture.err);
    close(devNull);
    feedSlowly(open(fifo.c_str(), O_WRONLY | O_CLOEXEC), log);
    r = finishCapture(pid, capture);
    EXPECT_EQ(r.out, title("FIFO") + body);
    EXPECT_EQ(r.err, banner);
    EXPECT_EQ(r.status, 0);
}

// Reads from `fd` until `text` has arrived or five seconds have passed.
bool awaitText(int fd, std::string& seen, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // What was read beyond the text stays in `seen` for the next call, and a text split over two
    // reads is still found. Polling in steps of 100 ms lets the deadline be checked again while
    // nothing arrives.
    while (seen.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) {
            return false;
        }
        char buf[4096];
        // A hang-up sets revents too; the read then returns 0 and ends the wait early.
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
    const Pipe in = makePipe();
    const Pipe out = makePipe();
    ASSERT_GE(in.read, 0);
    ASSERT_GE(out.read, 0);
    const int devNull = openNullDevice();
    const Child pid = spawn({{"/dev/stdin"}}, in.read, out.write, devNull);
    close(in.read);
    // While the parent held this write end, readToEnd below would never meet the end of the
    // output.
    close(out.write);
    close(devNull);

    std::string seen;
    const std::string header = logHeader(7, 3, 1995, 0, "AB");
    ASSERT_EQ(write(in.write, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    EXPECT_TRUE(awaitText(out.read, seen, columnLines));
    const std::uint16_t words[] = {0x1E61, 0x3062, 0x2E63};
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        // All three keys share tick 19, shown as 00:00:01.04, so the lines differ by key name and
        // codes: 0x1E61 splits into 1Eh and 61h.
        const std::string entry = keystrokeEntry(19, words[i]);
        ASSERT_EQ(write(in.write, entry.data(), entry.size()), 14);
        // The line must be out while the writer still holds the pipe open.
        char hex[2][4];
        std::snprintf(hex[0], 4, "%02Xh", words[i] >> 8);
        std::snprintf(hex[1], 4, "%02Xh", words[i] & 0xFF);
        EXPECT_TRUE(
            awaitText(out.read, seen, keyLine(names[i], hex[0], hex[1], "00:00:01.04") + "\r\n"))
            << names[i];
    }
    // Closing the input is what ends the log for the child. Its output is drained before finish
    // waits for it, so it can't be stuck on a full pipe.
    close(in.write);
    readToEnd(out.read);
    close(out.read);
    EXPECT_EQ(finish(pid).status, 0);
}

TEST(Output, NonBlockingStandardOutputLosesNothing) {
    const Pipe out = makePipe();
    ASSERT_GE(out.read, 0);
    // The flag belongs to the open pipe end, so the child inherits it with the descriptor; the
    // read end here still blocks.
    fcntl(out.write, F_SETFL, O_NONBLOCK);
#ifdef F_SETPIPE_SZ
    fcntl(out.write, F_SETPIPE_SZ, 4096); // small, so the writer meets a full pipe often
#endif
    const int devNull = openNullDevice();
    const Child pid = spawn({{"day1.log"}, EXAMPLES_DIR}, devNull, out.write, devNull);
    close(out.write);
    close(devNull);
    std::string got;
    char buf[512];
    for (;;) {
        // Pausing before reads of at most 512 bytes keeps the reader behind the writer, so the
        // pipe fills.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        const ssize_t n = read(out.read, buf, sizeof buf);
        if (n == 0) {
            break;
        }
        // A failed read is simply tried again; only 0, the end of the output, leaves the loop.
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    close(out.read);
    EXPECT_EQ(finish(pid).status, 0);
    EXPECT_EQ(got, readFile(EXAMPLES_DIR "/day1.report"));
}

#endif

} // namespace
