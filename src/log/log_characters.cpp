/*
 * Translates between the one-byte characters logs are held in and Unicode, through a
 * CharacterTable that gives every byte a code point, a class and its UTF-8 form. The way back,
 * from code point to byte, is a 512-slot hash table with linear probing inside the same table. The
 * code page 437 table is fixed, while a Unicode table starts with ASCII and is filled by byteFor()
 * as new characters turn up. Bytes therefore mean something only beside the table that gave them
 * out, and appendUtf8() and utf8Of() must be passed that one.
 */
#include "log/log_characters.h"

#include "log/unicode_letters.h"

#include <algorithm>

namespace typvue {

namespace {

// The Unicode code points of code page 437's upper half, bytes 0x80 to 0xFF.
constexpr std::array<std::uint16_t, 128> cp437UpperHalf{{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
}};

// Typtra logs always counted the currency signs among the accented letters below 0xA6 (¢, £,
// ¥ and ₧) as word characters; they stay so, so that those logs' locations do not move.
constexpr unsigned char cp437WordSignsFirst = 0x9B;
constexpr unsigned char cp437WordSignsLast = 0x9E;

constexpr unsigned char unicodeReplacementByte = 0xFF;

// Fills the byte-to-character side only; a byte that byteHeld() must find also needs remember().
// The UTF-8 form has no terminator, as four bytes may fill the array, so its length is kept beside
// it.
void setByte(CharacterTable& table, unsigned char byte, char32_t codePoint) {
    table.codePoints[byte] = codePoint;
    table.classes[byte] = classOf(codePoint);
    std::array<char, 4> bytes{};
    const char* end = putCodePoint(bytes.data(), codePoint);
    table.utf8[byte] = bytes;
    table.utf8Length[byte] = static_cast<std::uint8_t>(end - bytes.data());
}

// The product wraps at 32 bits and its bits 7 to 15 pick the slot: 0xE9 gives 8241689, shifted to
// 64388, so slot 388.
std::size_t slotOf(char32_t codePoint) {
    return (codePoint * 2654435761u) >> 7 & 511u;
}

// Code point 0 marks an empty slot, so it cannot be stored here. Nothing checks for duplicates:
// byteFor() calls byteHeld() first.
void remember(CharacterTable& table, char32_t codePoint, unsigned char byte) {
    std::size_t slot = slotOf(codePoint);
    while (table.slotCodePoint[slot] != 0) {
        slot = (slot + 1) & 511u;
    }
    table.slotCodePoint[slot] = codePoint;
    table.slotByte[slot] = byte;
}

// The byte a character already has, or -1.
int byteHeld(const CharacterTable& table, char32_t codePoint) {
    // At most 256 of the 512 slots are taken, so an empty one ends every search.
    for (std::size_t slot = slotOf(codePoint);; slot = (slot + 1) & 511u) {
        if (table.slotCodePoint[slot] == codePoint) {
            return table.slotByte[slot];
        }
        // Entries are never removed, so a gap in the probe run proves the character absent.
        if (table.slotCodePoint[slot] == 0) {
            return -1;
        }
    }
}

// ASCII stays out of the hash slots, because byteFor() answers for it before searching.
CharacterTable asciiTable() {
    CharacterTable table;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        setByte(table, static_cast<unsigned char>(byte), byte);
    }
    return table;
}

CharacterTable buildCp437() {
    CharacterTable table = asciiTable();
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        setByte(table, static_cast<unsigned char>(byte), cp437UpperHalf[byte - 0x80]);
        remember(table, cp437UpperHalf[byte - 0x80], static_cast<unsigned char>(byte));
    }
    // Must follow the loop above, where setByte() writes the class classOf() gives.
    for (unsigned byte = cp437WordSignsFirst; byte <= cp437WordSignsLast; ++byte) {
        table.classes[byte] = CharacterClass::word;
    }
    // Past the last byte, so byteFor() on a copy of this table never reassigns one.
    table.nextFree = 256;
    return table;
}

} // namespace

bool isLetter(char32_t codePoint) {
    // Finds the first range starting beyond the code point; only the range before it can hold the
    // letter. This needs the ranges sorted and disjoint.
    const auto after = std::upper_bound(unicodeLetters.begin(), unicodeLetters.end(), codePoint,
                                        [](char32_t c, const CodePointRange& r) { return c < r.first; });
    return after != unicodeLetters.begin() && codePoint <= std::prev(after)->last;
}

CharacterClass classOf(char32_t c) {
    if (c == ' ' || c == '\t') {
        return CharacterClass::blank;
    }
    if (c == '\n') {
        return CharacterClass::newline;
    }
    if (c == '.' || c == '!' || c == '?') {
        return CharacterClass::sentenceEnd;
    }
    // Hyphen and apostrophe count as word characters, so "don't" is one word.
    if ((c >= '0' && c <= '9') || c == '-' || c == '\'' || isLetter(c)) {
        return CharacterClass::word;
    }
    return CharacterClass::other;
}

const CharacterTable& cp437Characters() {
    static const CharacterTable table = buildCp437();
    return table;
}

CharacterTable unicodeCharacters() {
    CharacterTable table = asciiTable();
    setByte(table, unicodeReplacementByte, replacementCharacter);
    remember(table, replacementCharacter, unicodeReplacementByte);
    // Bytes not yet given out read as the replacement character, but only 0xFF is remembered for
    // it.
    for (unsigned byte = 0x80; byte < unicodeReplacementByte; ++byte) {
        setByte(table, static_cast<unsigned char>(byte), replacementCharacter);
    }
    table.nextFree = 0x80;
    return table;
}

std::uint8_t byteFor(CharacterTable& table, char32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<std::uint8_t>(codePoint);
    }
    // Surrogates and values past U+10FFFF share the replacement character's byte.
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        codePoint = replacementCharacter;
    }
    if (const int held = byteHeld(table, codePoint); held >= 0) {
        return static_cast<std::uint8_t>(held);
    }
    // Bytes 0x80 to 0xFE serve the first 127 distinct characters: the first gets 0x80, the second
    // 0x81, and a repeat is caught above.
    if (table.nextFree < unicodeReplacementByte) {
        const auto byte = static_cast<unsigned char>(table.nextFree++);
        setByte(table, byte, codePoint);
        remember(table, codePoint, byte);
        return byte;
    }
    // Counts occurrences, not distinct characters. A table without the replacement character, such
    // as code page 437's, falls back to '?'.
    ++table.unmapped;
    const int replacement = byteHeld(table, replacementCharacter);
    return replacement >= 0 ? static_cast<std::uint8_t>(replacement) : static_cast<std::uint8_t>('?');
}

void appendUtf8(std::string& out, const CharacterTable& table, std::string_view bytes) {
    while (!bytes.empty()) {
        // ASCII is its own UTF-8, so whole runs are copied at once. The cast matters where char is
        // signed and upper bytes would compare as negative.
        const auto upper = std::find_if(bytes.begin(), bytes.end(),
                                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        const auto run = static_cast<std::size_t>(upper - bytes.begin());
        out.append(bytes.substr(0, run));
        if (run == bytes.size()) {
            return;
        }
        appendUtf8(out, table, static_cast<unsigned char>(bytes[run]));
        bytes.remove_prefix(run + 1);
    }
}

std::string utf8Of(const CharacterTable& table, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendUtf8(out, table, bytes);
    return out;
}

// Writes one to four bytes without a terminator and returns the position after the last, so the
// caller needs room for four. U+20A7 becomes E2 82 A7.
char* putCodePoint(char* p, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        c = replacementCharacter;
    }
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | c >> 6);
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | c >> 12);
        *p++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | c >> 18);
        *p++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *p++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

} // namespace typvue
