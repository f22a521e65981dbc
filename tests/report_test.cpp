#include "platform/platform_io.h"
#include "report/console.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace typvue;
using namespace testing_files;

// Runs the report body on `log` with standard output aimed at a temporary file.
std::string standardOutputOf(std::string_view log, bool withHeader) {
    const std::string logPath = writeTempFile(log);
    const std::string outPath = tempPath("out");
    Console console{createFile(outPath), -1, false};
    LogReader reader{openLogFile(logPath.c_str()), 0};
    if (withHeader) {
        writeHeaderSection(reader, console);
    }
    writeEntryListing(reader, console);
    closeLogFile(reader.fd);
    closeFile(console.outFd);
    std::string out = readFile(outPath);
    std::remove(logPath.c_str());
    std::remove(outPath.c_str());
    return out;
}

std::string bodyOf(std::string_view log) {
    return standardOutputOf(log, true);
}
std::string listingOf(std::string_view entries) {
    return standardOutputOf(entries, false);
}

TEST(Console, WritesExactByteRunsAndLineBreakPairs) {
    const std::string path = tempPath("out");
    Console console{createFile(path), -1, false};
    writeNewlines(console, Channel::out, 0);
    writeOut(console, std::string_view("a\0\x07\xFF", 4)); // zero and control bytes go out too
    writeNewlines(console, Channel::out, 3);
    closeFile(console.outFd);
    EXPECT_EQ(readFile(path), std::string("a\0\x07\xFF\r\n\r\n\r\n", 10));
    EXPECT_FALSE(console.outFailed);
    std::remove(path.c_str());
}

TEST(Console, RemembersOnlyAFailedWriteOnStandardOutput) {
    Console console{-1, -1, false};
    writeErr(console, "lost");
    EXPECT_FALSE(console.outFailed);
    writeOut(console, "lost");
    EXPECT_TRUE(console.outFailed);
}

TEST(HeaderSection, ColumnHeadingAndRuleLineUpWithTheListing) {
    ASSERT_EQ(columnHeading.size(), 77u);
    ASSERT_EQ(columnRule.size(), 77u);
    EXPECT_EQ(columnHeading.substr(3, 9), "Keystroke");
    EXPECT_EQ(columnHeading.substr(33, 9), "Scan Code");
    EXPECT_EQ(columnHeading.substr(48, 11), "ASCII Value");
    EXPECT_EQ(columnHeading.substr(66, 4), "Time");
    EXPECT_EQ(columnRule.substr(3, 9), std::string(9, '-'));
    EXPECT_EQ(columnRule.substr(33, 9), std::string(9, '-'));
    EXPECT_EQ(columnRule.substr(48, 11), std::string(11, '-'));
    EXPECT_EQ(columnRule.substr(66, 11), std::string(11, '-'));
    // Everything else is blank.
    EXPECT_EQ(std::count(columnHeading.begin(), columnHeading.end(), ' '), 77 - 9 - 9 - 11 - 4 + 2);
    EXPECT_EQ(std::count(columnRule.begin(), columnRule.end(), '-'), 9 + 9 + 11 + 11);
}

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

} // namespace
