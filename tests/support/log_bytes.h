// The test side's own account of the log format, independent of the program's reader: it
// writes logs byte by byte and decodes any byte string as the program must read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Field sizes and offsets of the log, in file order.
namespace layout {
inline constexpr std::size_t dateWordsBytes = 8;
inline constexpr std::size_t startTicksBytes = 4;
inline constexpr std::size_t creatorLengthBytes = 2;
inline constexpr std::size_t tickCountBytes = 4;
inline constexpr std::size_t recordBytes = 10;
inline constexpr std::size_t recordKindAt = 0;
inline constexpr std::size_t commentLengthAt = 2;
inline constexpr std::size_t keyWordAt = 4;
inline constexpr unsigned commentKind = 0x0100;
} // namespace layout

// Little-endian 16-bit value at `p`.
unsigned le16At(const char* p);

std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string logHeader(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                      std::uint32_t startTicks, std::string_view creator);
std::string keystrokeEntry(std::uint32_t tickCount, std::uint16_t keyWord);
std::string commentEntry(std::uint32_t tickCount, std::string_view text);

// The small complete log used throughout: created 03/07/1995 at 1,000,000 ticks by "AB",
// then Esc at 1,000,000 ticks and the comment "Hi".
inline constexpr std::string_view sampleLog{"\x07\x00\x03\x00\xCB\x07\x00\x00"
                                            "\x40\x42\x0F\x00"
                                            "\x02\x00"
                                            "AB"
                                            "\x40\x42\x0F\x00"
                                            "\x00\x00\x00\x00\x1B\x01\x00\x00\x00\x00"
                                            "\x40\x42\x0F\x00"
                                            "\x00\x01\x02\x00\x00\x00\x00\x00\x00\x00"
                                            "Hi",
                                            46};

// `entries` entries of steady typing, three ticks apart, with a comment every 200.
std::string typingLog(std::size_t entries);

// The shape of the attacks on the text models: a header, `n` times 'a', then `n` times the
// keystrokes of `keys` (Ctrl End and Backspace, say), three ticks apart, wrapping at midnight.
std::string repeatedKeysLog(std::size_t n, std::initializer_list<std::uint16_t> keys);

struct DecodedEntry {
    std::uint32_t tickCount = 0;
    bool comment = false;
    std::uint16_t keyWord = 0;
    std::string text; // a comment's text as far as the file holds it
};

struct DecodedLog {
    unsigned day = 0;
    unsigned month = 0;
    unsigned year = 0;
    std::uint32_t startTicks = 0;
    std::string creator;
    std::vector<DecodedEntry> entries;
};

// What any byte string holds as a log: fields the bytes leave out are zero, texts hold only
// what is there, and only a record that has no byte at all ends the entries.
DecodedLog decodeLog(std::string_view bytes);

} // namespace support
