#include "log/log_reader.h"
#include "log_bytes.h"
#include "platform/platform_io.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using namespace typvue;
using namespace support;

// Everything the reader delivers for a whole log, in order.
struct ReadTrace {
    LogHeader header;
    std::string creator;
    std::vector<std::size_t> recordBytes;
    std::vector<LogEntry> entries;
    std::vector<std::string> comments;
    std::uint64_t bytesConsumed = 0;
    bool failed = false;
};

// `blockSize` 0 reads field by field, as typvue does; otherwise in blocks of that size.
ReadTrace readAll(int fd, std::size_t blockSize = 0) {
    ReadTrace trace;
    std::vector<char> block(blockSize);
    auto reader = std::make_unique<LogReader>(LogReader{.fd = fd, .block = block});
    readHeader(*reader, trace.header);
    trace.creator = trace.header.creatorText;
    LogEntry entry;
    while (std::size_t got = readEntry(*reader, entry)) {
        trace.recordBytes.push_back(got);
        trace.entries.push_back(entry);
        if (isComment(entry)) {
            trace.comments.emplace_back(entry.commentText);
        }
    }
    trace.bytesConsumed = reader->bytesConsumed;
    trace.failed = reader->failed;
    return trace;
}

ReadTrace readAll(std::string_view bytes, std::size_t blockSize = 0) {
    const std::string path = writeTempFile(bytes);
    const int fd = openLogFile(path.c_str()).fd;
    EXPECT_GE(fd, 0);
    ReadTrace trace = readAll(fd, blockSize);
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

// Block reading is for speed only: every cut of a log, read in blocks of any size, yields
// exactly what field-by-field reading yields.
TEST(LogReader, ReadsInBlocksExactlyAsFieldByField) {
    const std::string log = std::string(sampleLog) + keystrokeEntry(19, 0x1C0D) +
                            commentEntry(5, std::string(300, 'c')) + keystrokeEntry(20, 0x0E08);
    for (std::size_t size = 0; size <= log.size(); ++size) {
        const ReadTrace fields = readAll(log.substr(0, size));
        for (const std::size_t blockSize : {1u, 7u, 64u, 65536u}) {
            const ReadTrace blocks = readAll(log.substr(0, size), blockSize);
            EXPECT_EQ(blocks.creator, fields.creator) << size << " bytes, blocks of " << blockSize;
            EXPECT_EQ(blocks.recordBytes, fields.recordBytes) << size << ", " << blockSize;
            EXPECT_EQ(blocks.comments, fields.comments) << size << ", " << blockSize;
            EXPECT_EQ(blocks.bytesConsumed, size) << size << ", " << blockSize;
            EXPECT_FALSE(blocks.failed);
        }
    }
}

#ifndef _WIN32
// A read that fails ends the log for good: a socket that holds the first `size` bytes of a
// log, and whose peer went away leaving bytes unread, fails the next read (connection reset).
// The reader must then deliver exactly the log cut there.
TEST(LogReader, AFailedReadEndsTheLogWhereItBegan) {
    const std::string log = std::string(sampleLog) + keystrokeEntry(19, 0x1C0D);
    for (const std::size_t blockSize : {0u, 4096u}) {
        for (std::size_t size = 0; size <= log.size(); ++size) {
            int fds[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
            ASSERT_EQ(write(fds[1], log.data(), size), static_cast<ssize_t>(size));
            ASSERT_EQ(write(fds[0], "x", 1), 1);
            close(fds[1]);
            const ReadTrace failed = readAll(fds[0], blockSize);
            close(fds[0]);
            const ReadTrace cut = readAll(log.substr(0, size));
            EXPECT_TRUE(failed.failed) << size;
            EXPECT_EQ(failed.creator, cut.creator) << size;
            EXPECT_EQ(failed.recordBytes, cut.recordBytes) << size;
            EXPECT_EQ(failed.comments, cut.comments) << size;
            EXPECT_EQ(failed.bytesConsumed, size) << size << ", blocks of " << blockSize;
        }
    }
}
#endif

} // namespace
