#include "writers/process_text.h"

#include "keys/key_names.h"
#include "keys/virtual_keys.h"
#include "session/session_analysis.h"
#include "writers/number_text.h"

#include <array>
#include <cstring>
#include <string_view>

namespace typvue {

namespace {

void putCharacter(OutputBuffer& out, const CharacterTable& characters, char c) {
    if (static_cast<unsigned char>(c) < 0x80) {
        put(out, c);
        return;
    }
    char* const at = room(out, 4);
    out.used += static_cast<std::size_t>(putUtf8(at, characters, static_cast<unsigned char>(c)) - at);
}

} // namespace

void addLinearEntry(LinearText& linear, const Entry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *linear.out;
    if (entry.kind == EntryKind::placed) {
        // Text the logger put in without keys, as the text has it.
        linear.utf8.clear();
        appendUtf8(linear.utf8, linear.analysis->characters(), entry.text);
        put(out, "[Placed]");
        put(out, linear.utf8);
        return;
    }
    if (!effect.keystroke) {
        linear.utf8.clear();
        appendUtf8(linear.utf8, linear.analysis->characters(), entry.text);
        put(out, "<<");
        put(out, linear.utf8);
        put(out, ">>");
        return;
    }
    if (effect.pause) {
        put(out, '<');
        put(out, fixedText(linear.analysis->seconds(*effect.interval), 1));
        put(out, '>');
    }
    if (effect.action.keyClass == KeyClass::text && !entry.typesText) {
        putCharacter(out, linear.analysis->characters(), effect.action.character);
        return;
    }
    if (effect.edit != nullptr) {
        // A key that replaced a selection says how much went, then what came in; a paste, or
        // a key that typed more than one character, all it typed.
        if (effect.edit->removed > 0) {
            put(out, "[Replaced " + std::to_string(effect.edit->removed) + "]");
        }
        linear.utf8.clear();
        appendUtf8(linear.utf8, linear.analysis->characters(), effect.edit->inserted);
        put(out, linear.utf8);
        return;
    }
    std::string_view name = keyNameIn(linear.analysis->keyTable(), entry.key);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    put(out, '[');
    put(out, name);
    put(out, ']');
}

namespace {

// Revision numbers in subscript digits, U+2080 to U+2089, as S-notation is printed: each
// digit's three bytes from a table, written four at a time.
constexpr std::size_t subscriptBytes = 3;
constexpr std::array<std::array<char, 4>, 10> subscriptDigits = [] {
    std::array<std::array<char, 4>, 10> digits{};
    for (std::size_t d = 0; d < digits.size(); ++d) {
        digits[d] = {'\xE2', '\x82', static_cast<char>(0x80 + d), 0};
    }
    return digits;
}();

// A group's end or a break mark: `sign` and its number in subscript.
void putNumbered(OutputBuffer& out, char sign, std::uint64_t number) {
    char digits[numberRoom];
    const char* const end = putDecimal(digits, number);
    char* const start = room(out, 1 + subscriptBytes * numberRoom + 1);
    *start = sign;
    char* at = start + 1;
    for (const char* d = digits; d != end; ++d) {
        std::memcpy(at, subscriptDigits[static_cast<std::size_t>(*d - '0')].data(), 4);
        at += subscriptBytes;
    }
    out.used += static_cast<std::size_t>(at - start);
}

struct SnotationText {
    OutputBuffer& out;
    const CharacterTable& table;
    void openInsertion(std::uint64_t /*number*/) { put(out, '{'); }
    void closeInsertion(std::uint64_t number) { putNumbered(out, '}', number); }
    void openDeletion(std::uint64_t /*number*/) { put(out, '['); }
    void closeDeletion(std::uint64_t number) { putNumbered(out, ']', number); }
    void breakMark(std::uint64_t number) { putNumbered(out, '|', number); }
    static constexpr bool wantsMore() { return true; }
    void character(char c) { putCharacter(out, table, c); }
    // A run lies within one chunk of the full text, so its UTF-8 fits in the buffer.
    void characters(std::string_view run) {
        char* const start = room(out, 4 * run.size());
        char* at = start;
        for (const char c : run) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                *at++ = c;
            } else {
                at = putUtf8(at, table, byte);
            }
        }
        out.used += static_cast<std::size_t>(at - start);
    }
};

} // namespace

void writeSnotation(OutputBuffer& out, const CharacterTable& characters, const SNotation& n) {
    SnotationText text{out, characters};
    readSnotation(n, text);
}

} // namespace typvue
