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
// Every read asks for exactly one of these fields, in file order; nothing is read ahead, so
// a log still being written through a pipe is reported as it arrives. Only the record read
// decides where the log ends. A short read leaves the missing bytes zero.
#include "log/log_reader.h"

#include "platform/platform_io.h"

#include <array>
#include <cstdlib>

namespace typvue {

namespace {

std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t le32(const char* p) {
    return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

// Zero-fills the field first, so bytes a short read leaves out read as zero.
template <std::size_t N> std::size_t readField(LogReader& reader, std::array<char, N>& field) {
    field.fill(0);
    const std::size_t got = readFully(reader.fd, field.data(), N);
    reader.bytesConsumed += got;
    return got;
}

// Holds a text when no memory can be had for it, so it is still read and shown and the next
// entry starts where it should. Only one text is held at a time.
char fallbackText[65535];

LogText readText(LogReader& reader, std::uint16_t length) {
    LogText text;
    if (length == 0) {
        return text;
    }
    text.bytes = static_cast<char*>(std::malloc(length));
    if (text.bytes == nullptr) {
        text.bytes = fallbackText;
    }
    text.length = readFully(reader.fd, text.bytes, length);
    reader.bytesConsumed += text.length;
    return text;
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
    readField(reader, tickCount);
    const std::size_t got = readField(reader, record);
    entry.tickCount = le32(tickCount.data());
    entry.record.recordKind = le16(record.data());
    entry.record.commentLength = le16(record.data() + 2);
    entry.record.keyWord = le16(record.data() + 4);
    return got;
}

LogText readCommentText(LogReader& reader, std::uint16_t commentLength) {
    return readText(reader, commentLength);
}

void releaseText(LogText& text) {
    if (text.bytes != fallbackText) {
        std::free(text.bytes);
    }
    text = LogText{};
}

} // namespace typvue
