// A log's characters. The text model holds a byte per character; each log has a table saying
// which Unicode character each of the 256 bytes stands for and how the location rules class
// it. A Typtra log's bytes are code page 437, a table that never changes. A log whose texts
// are Unicode gets its table as its characters come: ASCII stands for itself, and each other
// character takes the next free byte the first time it is seen and keeps it, so a byte once
// given never changes its meaning. Everything that turns the log's text into UTF-8 does it
// here, through the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace typvue {

enum class CharacterClass : std::uint8_t { other, word, blank, newline, sentenceEnd };
inline constexpr std::size_t characterClassCount = 5;

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Each byte's class, as a log's table has them.
using CharacterClasses = std::array<CharacterClass, 256>;

// A letter of any script, by Unicode's general categories (L*); the same on every platform.
bool isLetter(char32_t codePoint);
// The location rules' class of a character: letters of any script, the ASCII digits, '-' and
// '\'' are word characters; space and tab are blanks; '.', '!' and '?' end a sentence.
CharacterClass classOf(char32_t codePoint);

struct CharacterTable {
    std::array<char32_t, 256> codePoints{};
    CharacterClasses classes{};
    // Each byte's UTF-8, of utf8Length[byte] bytes, for the writers.
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<std::uint8_t, 256> utf8Length{};
    // The next byte a new character takes; 256 when none is left, or the table is fixed.
    std::uint16_t nextFree = 256;
    // Characters that came when no byte was left and so became U+FFFD, each time counted.
    std::uint64_t unmapped = 0;
    // Which byte a character given one has: open addressing, 0 for an empty slot (a
    // character below 0x80 never goes here).
    std::array<char32_t, 512> slotCodePoint{};
    std::array<std::uint8_t, 512> slotByte{};
};

// Code page 437, as Typtra logs hold their text; fixed.
const CharacterTable& cp437Characters();
// A table for a log of Unicode texts: ASCII, U+FFFD at 0xFF, every other byte free.
CharacterTable unicodeCharacters();

// The byte for `codePoint`, giving it the next free byte when it is new. With none left it is
// U+FFFD's byte and counted in `unmapped`. A fixed table gives U+FFFD's byte when it lacks
// the character, or '?' when it has no U+FFFD.
std::uint8_t byteFor(CharacterTable& table, char32_t codePoint);
inline char32_t codePointOf(const CharacterTable& table, unsigned char byte) {
    return table.codePoints[byte];
}

// UTF-8 of the log's bytes. Texts are mostly ASCII, which stays as it is.
void appendUtf8(std::string& out, const CharacterTable& table, std::string_view bytes);
inline void appendUtf8(std::string& out, const CharacterTable& table, unsigned char byte) {
    out.append(table.utf8[byte].data(), table.utf8Length[byte]);
}
std::string utf8Of(const CharacterTable& table, std::string_view bytes);
// Writes the byte's UTF-8 at `p`, which needs room for 4 bytes, and returns its end.
inline char* putUtf8(char* p, const CharacterTable& table, unsigned char byte) {
    const auto& bytes = table.utf8[byte];
    const std::size_t length = table.utf8Length[byte];
    p[0] = bytes[0];
    p[1] = bytes[1];
    p[2] = bytes[2];
    p[3] = bytes[3];
    return p + length;
}

// A code point's UTF-8 at `p`, which needs room for 4 bytes; a surrogate or a value past
// U+10FFFF is written as U+FFFD.
char* putCodePoint(char* p, char32_t codePoint);

} // namespace typvue
