/*
 * Runs the report writers inside the test process and compares the exact bytes they send to a
 * descriptor with the expected text. A log is built in memory or read from the examples, put in a
 * temporary file and opened through a LogReader. The header writer, when asked for, and then the
 * listing writer share that reader, so the listing starts where the header stopped. Console
 * carries the output descriptors and remembers failed writes, which the tests read back
 * afterwards.
 */
#include "expected_report.h"
#include "keys/key_names.h"
#include "platform/platform_io.h"
#include "report/console.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

using namespace typvue;
using namespace support;

// Runs the report body on `log` with standard output aimed at a scratch file.
std::string standardOutputOf(std::string_view log, bool withHeader) {
    // One scratch file serves all calls, because the cut test below makes over a thousand of them
    // per shard. It must be reset before each run, or an earlier report could show up in the next
    // one.
    static const int outFd = scratchFile();
    const std::string logPath = writeTempFile(log);
    resetFile(outFd);
    Console console{.outFd = outFd, .errFd = -1};
    auto reader = std::make_unique<LogReader>(LogReader{.fd = openLogFile(logPath.c_str()).fd});
    if (withHeader) {
        writeHeaderSection(*reader, console);
    }
    writeEntryListing(*reader, console);
    closeLogFile(reader->fd);
    std::remove(logPath.c_str());
    // A failed write or read would leave a short report, so it is flagged here and not only as a
    // puzzling text difference in the caller.
    EXPECT_FALSE(console.outFailed || reader->failed);
    return contentsOf(outFd);
}

std::string bodyOf(std::string_view log) {
    return standardOutputOf(log, true);
}
// The input has no header: its first byte is already the first entry's.
std::string listingOf(std::string_view entries) {
    return standardOutputOf(entries, false);
}

TEST(Console, WritesExactByteRunsAndLineBreakPairs) {
    const std::string path = tempPath("out");
    Console console{.outFd = createFile(path), .errFd = -1};
    writeNewlines(console, Channel::out, 0);
    // The length is given because a view made from the bare literal would end at the zero byte,
    // after "a".
    writeOut(console, std::string_view("a\0\x07\xFF", 4)); // zero and control bytes go out too
    writeNewlines(console, Channel::out, 3);
    closeFile(console.outFd);
    // Ten bytes: the four above, nothing for the count of 0, and three pairs of two.
    EXPECT_EQ(readFile(path), std::string("a\0\x07\xFF\r\n\r\n\r\n", 10));
    EXPECT_FALSE(console.outFailed);
    std::remove(path.c_str());
}

TEST(Console, RemembersOnlyAFailedWriteOnStandardOutput) {
    Console console{.outFd = -1, .errFd = -1};
    writeErr(console, "lost");
    EXPECT_FALSE(console.outFailed);
    writeOut(console, "lost");
    EXPECT_TRUE(console.outFailed);
    // A bad descriptor counts as failed but not as closed; the pipe test below sets both flags.
    EXPECT_FALSE(console.outClosed);
}

#ifndef _WIN32
// In this process SIGPIPE was never held back, so a write to a pipe without a reader would
// end the test: block it, as a caller that ignores the signal does.
TEST(Console, AClosedPipeStopsTheListing) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // A thousand entries, so a listing that carried on after the failed write would consume far
    // more than one entry's 14 bytes.
    const std::string logPath = writeTempFile(typingLog(1000));
    auto reader = std::make_unique<LogReader>(LogReader{.fd = openLogFile(logPath.c_str()).fd});
    Console console{.outFd = fds[1], .errFd = -1};
    writeEntryListing(*reader, console);
    EXPECT_TRUE(console.outFailed);
    EXPECT_TRUE(console.outClosed);
    // The first entry was read, its line met the closed pipe, and nothing more was read.
    EXPECT_EQ(reader->bytesConsumed, 14u);
    closeLogFile(reader->fd);
    close(fds[1]);
    std::remove(logPath.c_str());
    // A zero timeout makes sigtimedwait poll, so the loop ends at once when no signal is pending.
    timespec none{};
    siginfo_t info;
    // The blocked SIGPIPE is still pending. It has to be taken here, before the old mask returns,
    // or unblocking would deliver it and end the test process.
    while (sigtimedwait(&pipeSignal, &info, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
#endif

// logHeader takes the day first, while the report prints the month first: 31, 12 becomes 12/31.
// The year is printed as stored, padded to four digits, so 95 gives 0095. A time value of 18, at
// about 18.2 to the second, is 0.989 s and prints as .98: hundredths are cut, not rounded.
TEST(HeaderSection, WritesCreatorDateAndStartTime) {
    const std::string heading = std::string(columnLines);
    const struct {
        const char* what;
        std::string log;
        std::string section;
    } cases[] = {
        {"sample", std::string(sampleLog.substr(0, 16)),
         "   Log created by AB on 03/07/1995 at 15:15:25.49\r\n\r\n\r\n" + heading},
        {"empty creator", logHeader(31, 12, 2001, 0, ""),
         "   Log created by  on 12/31/2001 at 00:00:00.00\r\n\r\n\r\n" + heading},
        {"creator bytes unchanged", logHeader(7, 3, 95, 18, std::string("a\r\nb\0\xE9", 6)),
         "   Log created by " + std::string("a\r\nb\0\xE9", 6) +
             " on 03/07/0095 at 00:00:00.98\r\n\r\n\r\n" + heading},
        {"empty file", "", "   Log created by  on 00/00/0000 at 00:00:00.00\r\n\r\n\r\n" + heading},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bodyOf(c.log), c.section) << c.what;
    }
}

TEST(HeaderSection, IsFollowedByTheListing) {
    EXPECT_EQ(bodyOf(sampleLog), sampleReportBody());
}

// The key word prints high byte first, so 0x011B gives 01h and 1Bh. A full keystroke entry is 14
// bytes; the cut one has 10, lacks only the last four and still gives its whole line.
TEST(EntryListing, WritesAKeystrokeLinePerKeyAndABlockPerComment) {
    const std::string esc = keyLine("Esc", "01h", "1Bh", "15:15:25.49") + "\r\n";
    const struct {
        const char* what;
        std::string entries;
        std::string listing;
    } cases[] = {
        {"no entries", "", ""},
        {"unknown word", keystrokeEntry(0, 0x0000),
         keyLine("Unknown", "00h", "00h", "00:00:00.00") + "\r\n"},
        {"two keystrokes, no blank line between",
         keystrokeEntry(1000000, 0x011B) + keystrokeEntry(1573040, 0xE00A),
         esc + keyLine("Ctrl Enter (number pad)", "E0h", "0Ah", "23:59:59.99") + "\r\n"},
        {"kind 0x0001 is a keystroke",
         le32(1000000) + le16(0x0001) + le16(0) + le16(0x011B) + std::string(4, '\0'), esc},
        {"empty comment, then a keystroke", commentEntry(7, "") + keystrokeEntry(1000000, 0x011B),
         "\r\n   Comment:  \r\n\r\n" + esc},
        {"comment bytes unchanged", commentEntry(7, std::string("x\r\ny\0\x80", 6)),
         "\r\n   Comment:  " + std::string("x\r\ny\0\x80", 6) + "\r\n\r\n"},
        {"record cut after 6 bytes", le32(1000000) + le16(0) + le16(0) + le16(0x011B), esc},
        {"hex digits are uppercase", keystrokeEntry(19, 0xA5FE),
         keyLine("Unknown", "A5h", "FEh", "00:00:01.04") + "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listingOf(c.entries), c.listing) << c.what;
    }
}

// Drops the padding after a name. For a name of spaces alone, npos + 1 wraps to 0 and the result
// is empty.
std::string tableName(std::uint16_t keyWord) {
    const std::string_view name = lookupKeyName(keyWord);
    return std::string(name.substr(0, name.find_last_not_of(' ') + 1));
}

// The example log cut at every length, reported in this process: fields the file leaves out
// are zero, texts hold what arrived, and only a record read that delivers nothing ends the
// listing. Four shards of the lengths, so the test runner can run them side by side.
class CutExample : public testing::TestWithParam<std::size_t> {};

TEST_P(CutExample, ReportsWhatArrived) {
    constexpr std::size_t shards = 4;
    const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    // Without this check a missing or short example would let the loop pass after hardly any
    // lengths.
    ASSERT_GT(log.size(), 4000u);
    // Shard 1 takes 1, 5, 9 and so on. Shard 0 starts with the empty log, and the inclusive bound
    // lets one shard reach the uncut log.
    for (std::size_t size = GetParam(); size <= log.size(); size += shards) {
        const std::string cut = log.substr(0, size);
        ASSERT_EQ(bodyOf(cut), expectedBody(cut, tableName)) << size << " bytes";
    }
}

// The range excludes its end, giving 0 to 3. It must match the shard count in the test, or some
// lengths would be skipped or run twice.
INSTANTIATE_TEST_SUITE_P(Report, CutExample, testing::Range<std::size_t>(0, 4));

} // namespace
