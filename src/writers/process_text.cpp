#include "writers/process_text.h"

#include "keys/key_names.h"
#include "session/cp437.h"
#include "session/session_analysis.h"
#include "writers/number_text.h"

#include <string_view>
#include <vector>

namespace typvue {

namespace {

void putCharacter(OutputBuffer& out, char c) {
    if (static_cast<unsigned char>(c) < 0x80) {
        put(out, c);
        return;
    }
    char* const at = room(out, 3);
    out.used += static_cast<std::size_t>(putUtf8(at, static_cast<unsigned char>(c)) - at);
}

} // namespace

void addLinearEntry(LinearText& linear, const LogEntry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *linear.out;
    if (!effect.keystroke) {
        linear.utf8.clear();
        appendUtf8(linear.utf8, entry.commentText);
        put(out, "<<");
        put(out, linear.utf8);
        put(out, ">>");
        return;
    }
    if (effect.pause) {
        put(out, '<');
        put(out, fixedText(secondsOf(*effect.interval), 1));
        put(out, '>');
    }
    if (effect.action.keyClass == KeyClass::text) {
        putCharacter(out, effect.action.character);
        return;
    }
    std::string_view name = lookupKeyName(entry.record.keyWord);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    put(out, '[');
    put(out, name);
    put(out, ']');
}

void addToSnotation(SNotation& n, const EntryEffect& effect, std::uint64_t cursor) {
    if (!effect.keystroke) {
        return;
    }
    if (effect.revisionEnded != nullptr) {
        n.revision = 0;
    }
    if (effect.revisionBegun != 0) {
        n.revision = effect.revisionBegun;
        addBreakMark(n.text, n.writingStopped, n.revision);
    }
    if (effect.action.keyClass == KeyClass::text) {
        addCharacter(n.text, cursor - 1, effect.action.character, n.revision);
        n.writingStopped = cursor;
    } else if (effect.removed) {
        // Backspace leaves the cursor where the character was, and so does Delete.
        removeCharacter(n.text, cursor, n.revision);
        n.writingStopped = cursor;
    }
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

struct Groups {
    OutputBuffer& out;
    std::uint64_t insertion = 0; // the open brace's number, 0 when none
    std::uint64_t deletion = 0;  // the open bracket's
    std::vector<std::uint64_t> breaks; // those met since the last character
};

void closeBracket(Groups& g) {
    if (g.deletion != 0) {
        put(g.out, ']');
        putSubscript(g.out, g.deletion);
        g.deletion = 0;
    }
}

// Break marks stand inside a group only when the characters on both sides are in it, so
// they wait for the next character.
void putBreaks(Groups& g) {
    for (const std::uint64_t number : g.breaks) {
        put(g.out, '|');
        putSubscript(g.out, number);
    }
    g.breaks.clear();
}

void putInGroups(Groups& g, char c, std::uint64_t insertion, std::uint64_t deletion) {
    if (insertion != g.insertion) {
        closeBracket(g);
        if (g.insertion != 0) {
            put(g.out, '}');
            putSubscript(g.out, g.insertion);
        }
        putBreaks(g);
        if (insertion != 0) {
            put(g.out, '{');
        }
        g.insertion = insertion;
    }
    if (deletion != g.deletion) {
        closeBracket(g);
        putBreaks(g);
        if (deletion != 0) {
            put(g.out, '[');
        }
        g.deletion = deletion;
    }
    putBreaks(g);
    putCharacter(g.out, c);
}

} // namespace

void writeSnotation(OutputBuffer& out, const SNotation& n) {
    Groups g{.out = out};
    FullTextReading reading = readFullText(n.text);
    for (FullTextStep step = nextStep(reading); !step.end; step = nextStep(reading)) {
        if (step.breakMark) {
            g.breaks.push_back(step.number);
        } else {
            putInGroups(g, step.character, step.insertion, step.deletion);
        }
    }
    closeBracket(g);
    if (g.insertion != 0) {
        put(out, '}');
        putSubscript(out, g.insertion);
    }
    putBreaks(g);
}

} // namespace typvue
