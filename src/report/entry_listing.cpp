/*
 * Prints the log's entries one by one as they are read, so the listing needs no more memory for a
 * long log. A keystroke is laid into fixed columns of a reused line, while a comment goes straight
 * to the console and leaves that line untouched.
 */
#include "report/entry_listing.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "report/report_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace typvue {

namespace {

void putHexByte(char* out, std::uint8_t value) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    out[0] = hexDigits[value >> 4];
    out[1] = hexDigits[value & 0x0F];
    out[2] = 'h';
}

void writeComment(Console& console, std::string_view text) {
    writeNewlines(console, Channel::out, 1);
    writeOut(console, "   Comment:  ");
    writeOut(console, text);
    writeNewlines(console, Channel::out, 2);
}

} // namespace

void writeEntryListing(LogReader& log, Console& console) {
    // One buffer for every line: only the filled columns change between keystrokes.
    std::array<char, lineWidth> reportLine{};
    reportLine.fill(' ');

    LogEntry entry;
    // The closed output is tested first, so no further entry is read once nobody can receive it.
    // Zero and negative results both end the loop; the caller tells a failed read by log.failed.
    while (!console.outClosed && readEntry(log, entry) > 0) {
        if (isComment(entry)) {
            writeComment(console, entry.commentText);
            continue;
        }
        const std::uint16_t keyWord = entry.record.keyWord;
        const std::string_view name = lookupKeyName(keyWord);
        // Nothing blanks the line between keystrokes, so a name must cover the one before it and
        // still end before the scan code column.
        std::copy(name.begin(), name.end(), reportLine.begin() + nameColumn);
        // The high byte is the scan code and the low byte the character: 0x1C0D gives 1Ch and 0Dh.
        putHexByte(&reportLine[scanCodeColumn], static_cast<std::uint8_t>(keyWord >> 8));
        putHexByte(&reportLine[asciiColumn], static_cast<std::uint8_t>(keyWord & 0xFF));
        formatTickTime(entry.tickCount,
                       std::span<char, timeTextWidth>(&reportLine[timeColumn], timeTextWidth));
        writeOut(console, {reportLine.data(), reportLine.size()});
        writeNewlines(console, Channel::out, 1);
    }
}

} // namespace typvue
