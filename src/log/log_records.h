// The blocks of a keystroke log, decoded into plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace typvue {

// A text field's length is 16 bits wide.
inline constexpr std::size_t maxTextLength = 65535;

struct LogHeader {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::uint32_t startTicks = 0;
    std::uint16_t creatorLength = 0;
    // Exactly the bytes the file delivered, no terminating zero; held by the reader until its
    // next read.
    std::string_view creatorText;
};

inline constexpr std::uint16_t commentKind = 0x0100;

struct LogRecord {
    std::uint16_t recordKind = 0;
    std::uint16_t commentLength = 0;
    // Scan code in the high byte, ASCII value in the low byte.
    std::uint16_t keyWord = 0;
};

struct LogEntry {
    std::uint32_t tickCount = 0;
    LogRecord record;
    // A comment's text as delivered, held by the reader until its next read; empty for a
    // keystroke.
    std::string_view commentText;
};

inline bool isComment(const LogEntry& entry) {
    return entry.record.recordKind == commentKind;
}

} // namespace typvue
