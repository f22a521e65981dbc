#include "writers/process_text.h"

#include "keys/key_names.h"
#include "keys/virtual_keys.h"
#include "session/session_analysis.h"
#include "writers/number_text.h"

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

// Revision numbers in subscript digits, U+2080 to U+2089, as S-notation is printed.
void putSubscript(OutputBuffer& out, std::uint64_t number) {
    char digits[numberRoom];
    const char* end = putDecimal(digits, number);
    char* at = room(out, 3 * numberRoom);
    for (const char* d = digits; d != end; ++d) {
        *at++ = '\xE2';
        *at++ = '\x82';
        *at++ = static_cast<char>(0x80 + (*d - '0'));
    }
    out.used += 3 * static_cast<std::size_t>(end - digits);
}

struct SnotationText {
    OutputBuffer& out;
    const CharacterTable& characters;
    void openInsertion(std::uint64_t /*number*/) { put(out, '{'); }
    void closeInsertion(std::uint64_t number) {
        put(out, '}');
        putSubscript(out, number);
    }
    void openDeletion(std::uint64_t /*number*/) { put(out, '['); }
    void closeDeletion(std::uint64_t number) {
        put(out, ']');
        putSubscript(out, number);
    }
    void breakMark(std::uint64_t number) {
        put(out, '|');
        putSubscript(out, number);
    }
    static constexpr bool wantsMore() { return true; }
    void character(char c) { putCharacter(out, characters, c); }
};

} // namespace

void writeSnotation(OutputBuffer& out, const CharacterTable& characters, const SNotation& n) {
    SnotationText text{out, characters};
    readSnotation(n, text);
}

} // namespace typvue
