// Writes an IDFX keystroke log as today's research loggers save them, random but seeded: typing
// of letters in and out of ASCII, pauses on both sides of 2 s, Backspace (&#x8;), Delete with and
// without its replacement of the one character, arrows, Home, End, Page Up and Down, mouse
// clicks that move the cursor without a key, dead keys, pastes, typing and Backspace over a
// selection, an insert event, keys that type nothing, event types no reader knows, lengths the
// logger gets wrong, positions beyond the text, and a clock that now and then runs backwards.
// The text stays short however long the log is, so a log of any size ends in a text of a few
// thousand characters.
//
//   typvue_makeidfx [--seed S] [--events N | --bytes B] [--mark] [--stray] FILE|-
//       N events (default 5000), or events until about B bytes are written; --mark begins the
//       file with a byte-order mark, --stray with six stray bytes before the declaration.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    bool chance(std::uint32_t inThousand) { return below(1000) < inThousand; }
};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendEscaped(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            appendUtf8(out, c);
        }
    }
}

struct Letter {
    char32_t character;
    const char* key;
};

// What the writer types, with the virtual key the logger names it by.
constexpr Letter letters[] = {
    {U'e', "VK_E"}, {U'n', "VK_N"}, {U'i', "VK_I"}, {U's', "VK_S"}, {U'r', "VK_R"}, {U'a', "VK_A"},
    {U't', "VK_T"}, {U'd', "VK_D"}, {U'h', "VK_H"}, {U'u', "VK_U"}, {U'l', "VK_L"}, {U'c', "VK_C"},
    {U'g', "VK_G"}, {U'm', "VK_M"}, {U'o', "VK_O"}, {U'b', "VK_B"}, {U'w', "VK_W"}, {U'f', "VK_F"},
    {U'k', "VK_K"}, {U'z', "VK_Z"}, {U'p', "VK_P"}, {U'v', "VK_V"}, {U'D', "VK_D"}, {U'S', "VK_S"},
    {U'\u00e4', "VK_OEM_7"}, {U'\u00f6', "VK_OEM_3"}, {U'\u00fc', "VK_OEM_1"},
    {U'\u00df', "VK_OEM_4"}, {U'3', "VK_3"}, {U'-', "VK_OEM_MINUS"}, {U'\'', "VK_OEM_2"},
    {U'&', "VK_6"}, {U'<', "VK_OEM_102"},
};
constexpr Letter space{U' ', "VK_SPACE"};
constexpr Letter punctuation[] = {
    {U'.', "VK_OEM_PERIOD"}, {U',', "VK_OEM_COMMA"}, {U'?', "VK_OEM_4"}, {U'!', "VK_1"},
    {U'\u2013', "VK_OEM_MINUS"}, {U'\n', "VK_RETURN"}, {U'\t', "VK_TAB"},
};
constexpr std::u32string_view pastes[] = {
    U"Wie funktioniert das, was da gezeigt wird?\n", U"Gr\u00fc\u00dfe", U"\u00e4 & <b>", U"ab",
};
constexpr std::size_t textLimit = 3000;

class Writer {
public:
    Writer(std::FILE* file, std::uint64_t seed) : out(file), random{seed * 0x9E3779B97F4A7C15u | 1} {}

    void header(bool mark, bool stray) {
        if (mark) {
            buffer += "\xEF\xBB\xBF";
        }
        if (stray) {
            buffer += "VK_END";
        }
        buffer +=
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<log>\n    <meta>\n";
        entry("__LogProgramVersion", "SCR_187");
        entry("__LogCreationDate", "22/05/17 10:41:07.382");
        entry("__LogRelativeCreationDate", std::to_string(clock - 1234));
        entry("__MainDocument", "WordLog.docx");
        buffer += "    </meta>\n    <session>\n";
        entry("Participant", "generated");
        entry("Text Language", "deu");
        buffer += "    </session>\n";
    }

    // One step of the writer: a keystroke with what comes with it.
    void step() {
        std::uint32_t what = random.below(1000);
        if (eventCount == 0 && random.chance(500)) {
            insertEvent(U"Fr\u00fcherer Text.\n");
        }
        if (text.size() > textLimit) {
            selectAndRemove(0, text.size() - textLimit / 2, true);
        } else if (what < 90) {
            backspace();
        } else if (what < 120) {
            deleteKey();
        } else if (what < 200) {
            arrow();
        } else if (what < 215) {
            pageKey();
        } else if (what < 235) {
            click();
        } else if (what < 245) {
            deadKey();
        } else if (what < 255) {
            paste();
        } else if (what < 270) {
            typeOverSelection();
        } else if (what < 280) {
            std::size_t start = random.below(static_cast<std::uint32_t>(text.size() + 1));
            selectAndRemove(start, start + random.below(8), random.chance(500));
        } else if (what < 300) {
            nothingKey();
        } else if (what < 315) {
            ignoredEvent();
        } else {
            typeLetter();
        }
        if (buffer.size() >= (1u << 20)) {
            flush();
        }
    }

    void finish() {
        buffer += "</log>\n";
        flush();
    }

    std::uint64_t written() const { return writtenBytes + buffer.size(); }
    std::uint64_t events() const { return eventCount; }

private:
    void entry(std::string_view key, std::string_view value) {
        buffer += "        <entry>\n            <key>";
        buffer += key;
        buffer += "</key>\n            <value>";
        buffer += value;
        buffer += "</value>\n        </entry>\n";
    }

    void flush() {
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        writtenBytes += buffer.size();
        buffer.clear();
    }

    // The interval before the next key: mostly typing, pauses on both sides of 2 s, and now and
    // then a clock that runs backwards or stands still.
    void advance() {
        std::uint32_t kind = random.below(1000);
        if (kind < 5) {
            clock -= 1 + random.below(4000);
        } else if (kind < 15) {
            clock += 1999 + random.below(3);
        } else if (kind < 60) {
            clock += 2000 + random.below(15000);
        } else if (kind >= 62) {
            clock += 60 + random.below(400);
        }
    }

    void openEvent(const char* type) {
        buffer += "    <event id=\"";
        buffer += std::to_string(eventCount++);
        buffer += "\" type=\"";
        buffer += type;
        buffer += "\">\n";
    }

    // A keyboard event at the cursor, with the document's length as the logger sees it. Now and
    // then the logger's length is wrong, or its position lies beyond the text (where the key then
    // lands at the text's end).
    void key(const char* name, std::u32string_view value, bool backspaceReference = false) {
        advance();
        std::uint64_t length = text.size() + 1;
        std::uint64_t position = cursor;
        std::uint32_t quirk = random.below(1000);
        if (quirk < 4) {
            length += 1 + random.below(5);
        } else if (quirk < 7 && cursor == text.size()) {
            position = text.size() + 1 + random.below(9);
        }
        openEvent("keyboard");
        buffer += "        <part type=\"wordlog\">\n            <position>";
        buffer += std::to_string(position);
        buffer += "</position>\n            <documentLength>";
        buffer += std::to_string(length);
        buffer += "</documentLength>\n            <replay>False</replay>\n        </part>\n"
                   "        <part type=\"winlog\">\n            <startTime>";
        buffer += std::to_string(clock);
        buffer += "</startTime>\n            <endTime>";
        buffer += std::to_string(clock + 5 + random.below(90));
        buffer += "</endTime>\n            <key>";
        buffer += name;
        buffer += "</key>\n            <value>";
        if (backspaceReference) {
            buffer += "&#x8;";
        } else {
            appendEscaped(buffer, value);
        }
        buffer += "</value>\n            <keyboardstate></keyboardstate>\n        </part>\n"
                   "    </event>\n";
    }

    void replacement(std::size_t start, std::size_t end, std::u32string_view newText) {
        openEvent("replacement");
        buffer += "        <part type=\"wordlog\">\n            <start>";
        buffer += std::to_string(start);
        buffer += "</start>\n            <end>";
        buffer += std::to_string(end);
        buffer += "</end>\n            <newtext>";
        appendEscaped(buffer, newText);
        buffer += "</newtext>\n        </part>\n    </event>\n";
        text.replace(start, end - start, newText);
        cursor = start + newText.size();
    }

    void insertEvent(std::u32string_view before) {
        openEvent("insert");
        buffer += "        <part type=\"wordlog\">\n            <position>0</position>\n"
                   "            <before>";
        appendEscaped(buffer, before);
        buffer += "</before>\n        </part>\n    </event>\n";
        text.insert(0, before);
        cursor += before.size();
    }

    void put(std::u32string_view what) {
        text.insert(cursor, what);
        cursor += what.size();
    }

    void typeLetter() {
        std::uint32_t pick = random.below(100);
        const Letter& letter = pick < 15   ? space
                               : pick < 21 ? punctuation[random.below(std::size(punctuation))]
                                           : letters[random.below(std::size(letters))];
        std::u32string value(1, letter.character);
        key(letter.key, value);
        put(value);
    }

    void backspace() {
        key("VK_BACK", U"\b", true);
        if (cursor > 0) {
            text.erase(--cursor, 1);
        }
    }

    // Delete, most often with the logger's replacement of the one character it removes.
    void deleteKey() {
        key("VK_DELETE", U"");
        if (cursor < text.size()) {
            if (random.chance(700)) {
                replacement(cursor, cursor + 1, U"");
            } else {
                text.erase(cursor, 1);
            }
        }
    }

    std::size_t lineStart(std::size_t p) const {
        while (p > 0 && text[p - 1] != U'\n') {
            --p;
        }
        return p;
    }
    std::size_t lineEnd(std::size_t p) const {
        while (p < text.size() && text[p] != U'\n') {
            ++p;
        }
        return p;
    }

    // An arrow, Home or End, moving as a plain text's lines do; Up and Down sometimes go where
    // the word processor's screen lines take them instead, which only the next position shows.
    void arrow() {
        static constexpr const char* names[] = {"VK_LEFT", "VK_RIGHT", "VK_UP", "VK_DOWN", "VK_HOME",
                                                "VK_END"};
        std::uint32_t which = random.below(6);
        key(names[which], U"");
        std::size_t c = cursor;
        if (which == 0) {
            c = c > 0 ? c - 1 : 0;
        } else if (which == 1) {
            c = c < text.size() ? c + 1 : c;
        } else if (which == 4) {
            c = lineStart(c);
        } else if (which == 5) {
            c = lineEnd(c);
        } else if (random.chance(300)) {
            c = random.below(static_cast<std::uint32_t>(text.size() + 1));
        } else if (which == 2) {
            std::size_t start = lineStart(c);
            if (start > 0) {
                std::size_t previous = lineStart(start - 1);
                c = previous + std::min(c - start, start - 1 - previous);
            }
        } else {
            std::size_t end = lineEnd(c);
            if (end < text.size()) {
                c = end + 1 + std::min(c - lineStart(c), lineEnd(end + 1) - end - 1);
            }
        }
        cursor = c;
    }

    void pageKey() {
        key(random.chance(500) ? "VK_PRIOR" : "VK_NEXT", U"");
        cursor = random.below(static_cast<std::uint32_t>(text.size() + 1));
    }

    // A click: the logger writes an event of its own, and the next key's position tells.
    void click() {
        ignored("mouse");
        cursor = random.below(static_cast<std::uint32_t>(text.size() + 1));
    }

    void deadKey() {
        key("VK_OEM_6", U"");
        static constexpr Letter accented[] = {{U'\u00e9', "VK_E"}, {U'\u00e8', "VK_E"},
                                              {U'\u00e1', "VK_A"}, {U'\u00f4', "VK_O"}};
        const Letter& letter = accented[random.below(std::size(accented))];
        std::u32string value(1, letter.character);
        key(letter.key, value);
        put(value);
    }

    void paste() {
        std::u32string_view value = pastes[random.below(std::size(pastes))];
        key("VK_V", value);
        put(value);
    }

    void typeOverSelection() {
        if (text.empty()) {
            typeLetter();
            return;
        }
        std::size_t start = random.below(static_cast<std::uint32_t>(text.size()));
        std::size_t end = std::min(text.size(), start + 1 + random.below(12));
        cursor = start;  // selected by the mouse or with Shift: the key comes at its start
        const Letter& letter = letters[random.below(std::size(letters))];
        std::u32string value(1, letter.character);
        key(letter.key, value);
        replacement(start, end, value);
    }

    void selectAndRemove(std::size_t start, std::size_t end, bool withBackspace) {
        end = std::min(end, text.size());
        if (start >= end) {
            backspace();
            return;
        }
        cursor = start;
        if (withBackspace) {
            key("VK_BACK", U"\b", true);
        } else {
            key("VK_DELETE", U"");
        }
        replacement(start, end, U"");
    }

    void nothingKey() {
        static constexpr const char* names[] = {"VK_LSHIFT", "VK_CONTROL", "VK_CAPITAL", "VK_F5",
                                                "VK_ESCAPE"};
        key(names[random.below(std::size(names))], U"");
    }

    void ignored(const char* type) {
        openEvent(type);
        buffer += "        <part type=\"winlog\">\n            <startTime>";
        buffer += std::to_string(clock);
        buffer += "</startTime>\n        </part>\n    </event>\n";
    }

    void ignoredEvent() {
        static constexpr const char* types[] = {"mouse", "focus", "speech"};
        ignored(types[random.below(std::size(types))]);
    }

    std::FILE* out;
    Random random;
    std::string buffer;
    std::uint64_t writtenBytes = 0;
    std::uint64_t eventCount = 0;
    std::int64_t clock = 16514210;
    std::u32string text;
    std::size_t cursor = 0;
};

int usage() {
    std::fputs("usage: typvue_makeidfx [--seed S] [--events N | --bytes B] [--mark] [--stray] "
               "FILE|-\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t seed = 1;
    std::uint64_t events = 5000;
    std::uint64_t bytes = 0;
    bool mark = false;
    bool stray = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if ((arg == "--seed" || arg == "--events" || arg == "--bytes") && i + 1 < argc) {
            char* end = nullptr;
            std::uint64_t value = std::strtoull(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0') {
                return usage();
            }
            (arg == "--seed" ? seed : arg == "--events" ? events : bytes) = value;
        } else if (arg == "--mark") {
            mark = true;
        } else if (arg == "--stray") {
            stray = true;
        } else if (path == nullptr && (arg == "-" || arg.substr(0, 1) != "-")) {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (path == nullptr) {
        return usage();
    }
    std::FILE* out = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "typvue_makeidfx: cannot write %s\n", path);
        return 1;
    }
    Writer writer(out, seed);
    writer.header(mark, stray);
    while (bytes != 0 ? writer.written() < bytes : writer.events() < events) {
        writer.step();
    }
    writer.finish();
    bool ok = std::ferror(out) == 0;
    if (out != stdout) {
        ok = std::fclose(out) == 0 && ok;
    } else {
        ok = std::fflush(out) == 0 && ok;
    }
    return ok ? 0 : 1;
}
