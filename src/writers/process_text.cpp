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

// Revision numbers in subscript digits, U+2080 to U+2089, as S-notation is printed, three
// bytes a digit. Each number below 1000 has its three digits in the table, leading zeros
// included, so that a number is written a group of three at a time.
constexpr std::size_t subscriptBytes = 3;
constexpr std::size_t groupBytes = 3 * subscriptBytes;
// One group more than the numbers, so that nine bytes can be read from any number's start.
constexpr std::array<char, groupBytes * 1001> subscriptGroups = []() consteval {
    std::array<char, groupBytes * 1001> groups{};
    for (std::size_t n = 0; n < 1000; ++n) {
        const std::size_t digits[] = {n / 100, n / 10 % 10, n % 10};
        for (std::size_t d = 0; d < 3; ++d) {
            groups[groupBytes * n + subscriptBytes * d] = '\xE2';
            groups[groupBytes * n + subscriptBytes * d + 1] = '\x82';
            groups[groupBytes * n + subscriptBytes * d + 2] = static_cast<char>(0x80 + digits[d]);
        }
    }
    return groups;
}();

// A group's end or a break mark: `sign` and its number in subscript.
void putNumbered(OutputBuffer& out, char sign, std::uint64_t number) {
    std::array<std::uint16_t, 7> groups{}; // below 1000 each, the last first
    std::size_t count = 0;
    do {
        groups[count++] = static_cast<std::uint16_t>(number % 1000);
        number /= 1000;
    } while (number > 0);
    char* const start = room(out, 1 + groupBytes * groups.size());
    *start = sign;
    // The first group without its leading zeros.
    const std::size_t first = groups[--count];
    const std::size_t firstDigits = first >= 100 ? 3 : first >= 10 ? 2 : 1;
    std::memcpy(start + 1, subscriptGroups.data() + groupBytes * first + subscriptBytes * (3 - firstDigits), groupBytes);
    char* at = start + 1 + subscriptBytes * firstDigits;
    while (count > 0) {
        std::memcpy(at, subscriptGroups.data() + groupBytes * groups[--count], groupBytes);
        at += groupBytes;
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
    // A run lies within one chunk of the full text, but is taken in pieces whose UTF-8 surely
    // fits in the buffer whatever its length.
    void characters(std::string_view run) {
        constexpr std::size_t piece = 4096;
        for (std::size_t from = 0; from < run.size(); from += piece) {
            const std::string_view part = run.substr(from, piece);
            char* const start = room(out, 4 * part.size());
            char* at = start;
            for (const char c : part) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    *at++ = c;
                } else {
                    at = putUtf8(at, table, byte);
                }
            }
            out.used += static_cast<std::size_t>(at - start);
        }
    }
};

} // namespace

void writeSnotation(OutputBuffer& out, const CharacterTable& characters, const SNotation& n) {
    SnotationText text{out, characters};
    readSnotation(n, text);
}

} // namespace typvue
