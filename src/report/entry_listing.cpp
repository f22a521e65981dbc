#include "report/entry_listing.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace typvue {

namespace {

// Columns of a keystroke line; everything between them stays blank.
constexpr std::size_t lineWidth = 77;
constexpr std::size_t nameColumn = 3;
constexpr std::size_t scanCodeColumn = 36;
constexpr std::size_t asciiColumn = 52;
constexpr std::size_t timeColumn = 66;

// Two uppercase hexadecimal digits and an "h", as in 1Ch.
void putHexByte(char* out, std::uint8_t value) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    out[0] = hexDigits[value >> 4];
    out[1] = hexDigits[value & 0x0F];
    out[2] = 'h';
}

void writeComment(LogReader& log, Console& console, std::uint16_t commentLength) {
    writeNewlines(console, Channel::out, 1);
    LogText text = readCommentText(log, commentLength);
    writeOut(console, "   Comment:  ");
    writeOut(console, {text.bytes, text.length});
    writeNewlines(console, Channel::out, 2);
    releaseText(text);
}

} // namespace

void writeEntryListing(LogReader& log, Console& console) {
    // One buffer for every line: only the filled columns change between keystrokes.
    std::array<char, lineWidth> reportLine{};
    reportLine.fill(' ');

    LogEntry entry;
    while (readEntry(log, entry) > 0) {
        if (entry.record.recordKind == commentKind) {
            writeComment(log, console, entry.record.commentLength);
            continue;
        }
        const std::uint16_t keyWord = entry.record.keyWord;
        const std::string_view name = lookupKeyName(keyWord);
        std::copy(name.begin(), name.end(), reportLine.begin() + nameColumn);
        putHexByte(&reportLine[scanCodeColumn], static_cast<std::uint8_t>(keyWord >> 8));
        putHexByte(&reportLine[asciiColumn], static_cast<std::uint8_t>(keyWord & 0xFF));
        formatTickTime(entry.tickCount, std::span<char, 11>(&reportLine[timeColumn], 11));
        writeOut(console, {reportLine.data(), reportLine.size()});
        writeNewlines(console, Channel::out, 1);
    }
}

} // namespace typvue
