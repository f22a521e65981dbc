#include "log/log_reader.h"
#include "platform/platform_io.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace typvue;
using namespace testing_files;

// Everything the reader delivers for a whole log, in order.
struct ReadTrace {
    LogHeader header;
    std::string creator;
    std::vector<std::size_t> recordBytes;
    std::vector<LogEntry> entries;
    std::vector<std::string> comments;
    std::uint64_t bytesConsumed = 0;
};

ReadTrace readAll(int fd) {
    ReadTrace trace;
    LogReader reader{fd, 0};
    readHeader(reader, trace.header);
    trace.creator.assign(trace.header.creatorText.bytes, trace.header.creatorText.length);
    releaseText(trace.header.creatorText);
    LogEntry entry;
    while (std::size_t got = readEntry(reader, entry)) {
        trace.recordBytes.push_back(got);
        trace.entries.push_back(entry);
        if (entry.record.recordKind == commentKind) {
            LogText text = readCommentText(reader, entry.record.commentLength);
            trace.comments.emplace_back(text.bytes, text.length);
            releaseText(text);
        }
    }
    trace.bytesConsumed = reader.bytesConsumed;
    return trace;
}

ReadTrace readAll(std::string_view bytes) {
    const std::string path = writeTempFile(bytes);
    const int fd = openLogFile(path.c_str());
    EXPECT_GE(fd, 0);
    ReadTrace trace = readAll(fd);
    closeLogFile(fd);
    std::remove(path.c_str());
    return trace;
}

TEST(LogReader, DecodesEveryFieldOfACompleteLog) {
    const ReadTrace t = readAll(sampleLog);
    EXPECT_EQ(t.header.day, 7);
    EXPECT_EQ(t.header.month, 3);
    EXPECT_EQ(t.header.year, 1995);
    EXPECT_EQ(t.header.startTicks, 1000000u);
    EXPECT_EQ(t.header.creatorLength, 2);
    EXPECT_EQ(t.creator, "AB");
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.recordBytes, (std::vector<std::size_t>{10, 10}));
    EXPECT_EQ(t.entries[0].tickCount, 1000000u);
    EXPECT_EQ(t.entries[0].record.recordKind, 0);
    EXPECT_EQ(t.entries[0].record.keyWord, 0x011B); // ASCII 1Bh at byte 4, scan 01h at byte 5
    EXPECT_EQ(t.entries[1].record.recordKind, commentKind);
    EXPECT_EQ(t.entries[1].record.commentLength, 2);
    EXPECT_EQ(t.comments, std::vector<std::string>{"Hi"});
    EXPECT_EQ(t.bytesConsumed, sampleLog.size());
}

TEST(LogReader, FillsWhatAShortFileLeavesOutWithZeros) {
    // Empty: every field zero, no entry.
    ReadTrace t = readAll("");
    EXPECT_EQ(t.header.day + t.header.month + t.header.year + t.header.creatorLength, 0);
    EXPECT_EQ(t.header.startTicks, 0u);
    EXPECT_TRUE(t.entries.empty());

    // Cut after the first byte: only the low byte of the day arrived.
    t = readAll(sampleLog.substr(0, 1));
    EXPECT_EQ(t.header.day, 7);
    EXPECT_EQ(t.header.month, 0);

    // Cut inside startTicks: the missing high bytes are zero.
    t = readAll(sampleLog.substr(0, 10));
    EXPECT_EQ(t.header.startTicks, 0x4240u);

    // Cut inside the creator text: only the delivered byte is the text.
    t = readAll(sampleLog.substr(0, 15));
    EXPECT_EQ(t.header.creatorLength, 2);
    EXPECT_EQ(t.creator, "A");
    EXPECT_EQ(t.bytesConsumed, 15u);
}

TEST(LogReader, EndsOnlyWhereTheRecordReadDeliversNothing) {
    // The entry's tick count arrived, its record did not: the log has ended.
    ReadTrace t = readAll(sampleLog.substr(0, 20));
    EXPECT_TRUE(t.entries.empty());

    // A record cut after 6 bytes is still an entry, with its keystroke word whole.
    t = readAll(sampleLog.substr(0, 26));
    ASSERT_EQ(t.recordBytes, std::vector<std::size_t>{6});
    EXPECT_EQ(t.entries[0].record.keyWord, 0x011B);
    EXPECT_EQ(t.entries[0].tickCount, 1000000u);

    // One byte of record: an entry whose other bytes are zero.
    t = readAll(sampleLog.substr(0, 21));
    EXPECT_EQ(t.recordBytes, std::vector<std::size_t>{1});
    EXPECT_EQ(t.entries[0].record.keyWord, 0);
}

TEST(LogReader, ReadsCommentTextsAsDeclaredAndDeliveredOnly) {
    // Cut inside the comment text.
    ReadTrace t = readAll(sampleLog.substr(0, 45));
    EXPECT_EQ(t.comments, std::vector<std::string>{"H"});

    // A declared length of 65,535 with the file ending early: what is there, nothing more.
    t = readAll(logHeader(1, 1, 2000, 0, "") + le32(5) + le16(0x0100) + le16(65535) +
                std::string(6, '\0') + "short");
    EXPECT_EQ(t.comments, std::vector<std::string>{"short"});

    // Length 0 reads nothing: the next entry starts right after the record. Kind 0x0001 is a
    // keystroke, not a comment.
    std::string log = logHeader(1, 1, 2000, 0, "") + commentEntry(5, "") + le32(6) + le16(0x0001) +
                      le16(0) + le16(0x1C0D) + std::string(4, '\0');
    t = readAll(log);
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.comments, std::vector<std::string>{""});
    EXPECT_EQ(t.entries[1].tickCount, 6u);
    EXPECT_EQ(t.entries[1].record.recordKind, 1);
    EXPECT_EQ(t.entries[1].record.keyWord, 0x1C0D);
    EXPECT_EQ(t.bytesConsumed, log.size());
}

#ifndef _WIN32
TEST(LogReader, ReadsAPipeFedByteByByteLikeTheFile) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([w = fds[1]] {
        for (const char c : sampleLog) {
            EXPECT_EQ(write(w, &c, 1), 1);
            std::this_thread::yield();
        }
        close(w);
    });
    const ReadTrace piped = readAll(fds[0]);
    writer.join();
    close(fds[0]);
    const ReadTrace file = readAll(sampleLog);
    EXPECT_EQ(piped.creator, file.creator);
    EXPECT_EQ(piped.recordBytes, file.recordBytes);
    EXPECT_EQ(piped.comments, file.comments);
    EXPECT_EQ(piped.entries[0].record.keyWord, file.entries[0].record.keyWord);
    EXPECT_EQ(piped.bytesConsumed, file.bytesConsumed);
}
#endif

} // namespace
