// The blocks of a keystroke log, decoded into plain values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace typvue {

// A text read from the log: exactly the bytes the file delivered, no terminating zero.
// `bytes` is null when the text is empty.
struct LogText {
    char* bytes = nullptr;
    std::size_t length = 0;
};

struct LogHeader {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::uint32_t startTicks = 0;
    std::uint16_t creatorLength = 0;
    LogText creatorText;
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
};

} // namespace typvue
