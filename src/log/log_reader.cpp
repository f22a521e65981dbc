// Keystroke log layout. All numbers are little-endian and unsigned.
//
// Header, at the start of the file:
//   0  2  day of the month       6  2  a fourth date word (unused)
//   2  2  month                  8  4  startTicks: timer ticks since midnight at creation
//   4  2  year (full number)    12  2  creatorLength, then that many bytes of creator text
//
// Then entries until the file ends; there is no count and no terminator:
//   0  4  tickCount
//   4 10  record:  0  2  recordKind (0x0100 marks a comment, anything else is a keystroke)
//                  2  2  commentLength (comments only)
//                  4  1  ASCII value   } together the little-endian keystroke word
//                  5  1  scan code     }
//                  6  4  unused tail
//  14     comment text of commentLength bytes, for a comment only.
//
// Fields are read in file order, each as one request of its own size unless the caller
// gave the reader a block buffer; nothing is read ahead then, so a log still being written
// through a pipe is reported as it arrives. Only the record read decides where the log
// ends. A short read leaves the missing bytes zero.
#include "log/log_reader.h"

#include "platform/platform_io.h"

#include <algorithm>
#include <cstring>

namespace typvue {

namespace {

std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t le32(const char* p) {
    return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

// Takes up to `length` bytes from the file into `out`; fewer at its end or after a failure.
std::size_t take(LogReader& reader, char* out, std::size_t length) {
    std::size_t done = 0;
    if (reader.block.empty()) {
        if (!reader.failed) {
            const ReadResult got = readFully(reader.fd, out, length);
            reader.failed = got.failed;
            done = got.got;
        }
    } else {
        while (done < length) {
            if (reader.blockAt == reader.blockEnd) {
                if (reader.failed || reader.blockEnded) {
                    break;
                }
                const ReadResult got = readFully(reader.fd, reader.block.data(), reader.block.size());
                reader.failed = got.failed;
                reader.blockEnded = got.got < reader.block.size();
                reader.blockAt = 0;
                reader.blockEnd = got.got;
                continue;
            }
            const std::size_t n = std::min(length - done, reader.blockEnd - reader.blockAt);
            std::memcpy(out + done, reader.block.data() + reader.blockAt, n);
            reader.blockAt += n;
            done += n;
        }
    }
    reader.bytesConsumed += done;
    return done;
}

// Zero-fills the field first, so bytes a short read leaves out read as zero.
template <std::size_t N> std::size_t readField(LogReader& reader, std::array<char, N>& field) {
    field.fill(0);
    return take(reader, field.data(), N);
}

std::string_view readText(LogReader& reader, std::uint16_t length) {
    if (length == 0) {
        return {};
    }
    return {reader.text.data(), take(reader, reader.text.data(), length)};
}

} // namespace

void readHeader(LogReader& reader, LogHeader& header) {
    std::array<char, 8> dateWords;
    std::array<char, 4> startTicks;
    std::array<char, 2> creatorLength;
    readField(reader, dateWords);
    readField(reader, startTicks);
    readField(reader, creatorLength);
    header.day = le16(dateWords.data());
    header.month = le16(dateWords.data() + 2);
    header.year = le16(dateWords.data() + 4);
    header.startTicks = le32(startTicks.data());
    header.creatorLength = le16(creatorLength.data());
    header.creatorText = readText(reader, header.creatorLength);
}

std::size_t readEntry(LogReader& reader, LogEntry& entry) {
    std::array<char, 4> tickCount;
    std::array<char, 10> record;
    const char* ticks = tickCount.data();
    const char* fields = record.data();
    std::size_t got = record.size();
    if (reader.blockEnd - reader.blockAt >= tickCount.size() + record.size()) {
        // The whole entry is in the block: decode it where it lies.
        ticks = reader.block.data() + reader.blockAt;
        fields = ticks + tickCount.size();
        reader.blockAt += tickCount.size() + record.size();
        reader.bytesConsumed += tickCount.size() + record.size();
    } else {
        readField(reader, tickCount);
        got = readField(reader, record);
    }
    entry.tickCount = le32(ticks);
    entry.record.recordKind = le16(fields);
    entry.record.commentLength = le16(fields + 2);
    entry.record.keyWord = le16(fields + 4);
    entry.commentText = {};
    if (got > 0 && isComment(entry)) {
        entry.commentText = readText(reader, entry.record.commentLength);
    }
    return got;
}

void readEntryHeader(TyptraEntries& source, EntryHeader& header) {
    LogHeader read;
    readHeader(source.reader, read);
    header = {};
    header.day = read.day;
    header.month = read.month;
    header.year = read.year;
    header.startTicks = read.startTicks;
    header.creator = read.creatorText;
}

} // namespace typvue
