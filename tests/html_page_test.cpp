// --html and --until: the page's replay data, decoded here by its documented format and
// applied to an empty text, against a plain string edited the obvious way; log texts that
// try to become markup; the page's size per keystroke; and --until as the log cut short.
#include "csv_rows.h"
#include "key_script.h"
#include "log_bytes.h"
#include "plain_text.h"
#include "log/log_characters.h"
#include "platform/platform_io.h"
#include "session/process_graph.h"
#include "stats/stats_pipeline.h"
#include "stats/stats_run.h"
#include "stats_in_process.h"
#include "temp_files.h"
#include "utf8_check.h"
#include "writers/html_page.h"
#include "writers/html_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace typvue;
using support::Edit;
using support::scriptLog;

std::string pageOf(const std::string& log, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"--html", "-"});
    const support::InProcessRun run = support::runStatsOnNamed(log, options);
    EXPECT_EQ(run.status, ExitStatus::done) << run.err;
    return run.out;
}

std::string textUntil(const std::string& log, std::uint64_t entry) {
    return support::runStatsOn(log, {"--text", "--until", std::to_string(entry)}).out;
}

nlohmann::json replayData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"replay-data\">";
    const std::size_t start = page.find(open);
    const std::size_t end = page.find("</script>", start);
    EXPECT_NE(start, std::string::npos);
    const std::string json = page.substr(start + open.size(), end - start - open.size());
    EXPECT_EQ(json.find('<'), std::string::npos) << "the data holds a '<'";
    return nlohmann::json::parse(json);
}

// The edits as the page's script reads them: base-32 digits, least significant first, a
// digit of 32 or more followed by another; per keystroke the kind (0 none, 1 insert, 2 remove,
// 3 cursor) plus 4 times the offset's zigzag step from the cursor, the character's byte for
// an insertion or a removal, and the interval.
struct DecodedEdit {
    int kind = 0;
    std::size_t offset = 0;
    unsigned char character = 0;
    std::uint64_t interval = 0;
};

std::vector<DecodedEdit> decodeEdits(const nlohmann::json& data) {
    const std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    const std::string stream = data["edits"];
    std::size_t at = 0;
    const auto next = [&] {
        std::uint64_t value = 0;
        std::uint64_t scale = 1;
        std::size_t d = 0;
        do {
            d = digits.find(stream.at(at++));
            value += (d % 32) * scale;
            scale *= 32;
        } while (d >= 32);
        return value;
    };
    std::vector<DecodedEdit> edits;
    std::size_t cursor = 0;
    for (std::uint64_t i = 0; i < data["keystrokes"].get<std::uint64_t>(); ++i) {
        const std::uint64_t head = next();
        DecodedEdit e;
        e.kind = static_cast<int>(head % 4);
        const std::uint64_t zigzag = head / 4;
        e.offset = zigzag % 2 == 1 ? cursor - (zigzag + 1) / 2 : cursor + zigzag / 2;
        if (e.kind == 1 || e.kind == 2) {
            e.character = static_cast<unsigned char>(next());
        }
        e.interval = next();
        const std::string events = data["events"];
        EXPECT_LT(next(), std::count(events.begin(), events.end(), '\x1E') + 1) << "an event the page does not name";
        if (e.kind != 0) {
            cursor = e.kind == 1 ? e.offset + 1 : e.offset;
        }
        edits.push_back(e);
    }
    EXPECT_EQ(at, stream.size()) << "bytes left after the last edit";
    return edits;
}

// A key script as the plain string's edits, one per keystroke.
struct ScriptKey {
    Edit edit = Edit::insert;
    char c = 0;
    bool keystroke = true; // false: a comment
    bool other = false;    // a key that edits nothing
};

std::vector<ScriptKey> scriptKeys(std::string_view script) {
    std::vector<ScriptKey> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '{') {
            keys.push_back({.edit = Edit::insert, .c = script[i]});
            continue;
        }
        const std::size_t close = script.find('}', i);
        const std::string_view name = script.substr(i + 1, close - i - 1);
        i = close;
        const struct {
            std::string_view name;
            Edit edit;
        } moves[] = {{"BS", Edit::backspace}, {"DEL", Edit::del},         {"L", Edit::left},
                     {"R", Edit::right},      {"HOME", Edit::home},       {"END", Edit::end},
                     {"UP", Edit::up},        {"CHOME", Edit::textStart}, {"CEND", Edit::textEnd}};
        if (name.front() == 'P') {
            continue;
        }
        if (name.front() == '#') {
            keys.push_back({.keystroke = false});
        } else if (name == "ESC") {
            keys.push_back({.other = true});
        } else if (name.substr(0, 4) == "0x00") { // Alt and the keypad: a code page 437 byte
            keys.push_back({.edit = Edit::insert,
                            .c = static_cast<char>(std::stoul(std::string(name.substr(2)), nullptr, 16))});
        } else {
            const auto* move = std::find_if(std::begin(moves), std::end(moves),
                                            [&](const auto& m) { return m.name == name; });
            keys.push_back({.edit = move->edit});
        }
    }
    return keys;
}

const struct {
    std::string_view script;
    std::string_view finalText; // in code page 437, as typed
} replayCases[] = {
    {"The cat sat{BS}{BS}{BS}slept.", "The cat slept."},
    {"{BS}{BS}ab{L}{L}{BS}{DEL}{DEL}{DEL}c", "c"}, // removals at the text's start and end take nothing
    {"line one\nline two{UP}{HOME}X{CEND}\n\tend", "Xline one\nline two\n\tend"},
    {"abcdef{CHOME}{R}{R}{DEL}{#a comment}{END}!{ESC}{L}{L}", "abdef!"},
    {"caf{0x0082} {0x00E0} {0x00FF}{BS}{0x00B0}", "caf\x82 \xE0 \xB0"},
    {"<b>&amp;\"x'{P400}{CHOME}{DEL}{CEND}{BS}", "b>&amp;\"x"},
    {"", ""},
    {"{#only a comment}", ""},
};

// The page's edits, applied forward to an empty text, leave after each keystroke the text the
// plain string has, with its cursor; undone back to the start they give each text again and
// at last nothing. And --text --until the keystroke's entry is that text.
TEST(HtmlReplay, EditsRebuildEveryTextForwardAndBackward) {
    for (const auto& c : replayCases) {
        SCOPED_TRACE(std::string(c.script));
        const std::string log = scriptLog(c.script);
        const nlohmann::json data = replayData(pageOf(log));
        ASSERT_TRUE(data["replay"].get<bool>());
        const std::vector<DecodedEdit> edits = decodeEdits(data);
        std::vector<std::string> texts{""};
        std::vector<std::size_t> cursors{0};
        std::vector<std::uint64_t> entryOf{0};
        support::PlainText plain;
        std::string text;
        std::size_t cursor = 0;
        std::uint64_t entry = 0;
        std::size_t keystroke = 0;
        for (const ScriptKey& key : scriptKeys(c.script)) {
            ++entry;
            if (!key.keystroke) {
                continue;
            }
            if (!key.other) {
                support::apply(plain, key.edit, key.c);
            }
            ASSERT_LT(keystroke, edits.size());
            const DecodedEdit& e = edits[keystroke++];
            switch (e.kind) {
            case 1: text.insert(e.offset, 1, static_cast<char>(e.character)); cursor = e.offset + 1; break;
            case 2:
                ASSERT_LT(e.offset, text.size());
                EXPECT_EQ(static_cast<unsigned char>(text[e.offset]), e.character) << "a removal names another character";
                text.erase(e.offset, 1);
                cursor = e.offset;
                break;
            case 3: cursor = e.offset; break;
            default: break;
            }
            EXPECT_EQ(text, plain.text) << "after keystroke " << keystroke;
            EXPECT_EQ(cursor, plain.cursor) << "after keystroke " << keystroke;
            texts.push_back(text);
            cursors.push_back(cursor);
            entryOf.push_back(entry);
        }
        EXPECT_EQ(keystroke, edits.size());
        EXPECT_EQ(text, c.finalText);
        // --until counts comments as entries; a keystroke's entry is its place among them.
        for (std::size_t k = 0; k < texts.size(); ++k) {
            EXPECT_EQ(textUntil(log, entryOf[k]), utf8Of(cp437Characters(), texts[k])) << "until entry " << entryOf[k];
        }
        // Backward: each undo gives the text before the keystroke.
        for (std::size_t k = edits.size(); k-- > 0;) {
            const DecodedEdit& e = edits[k];
            if (e.kind == 1) {
                text.erase(e.offset, 1);
            } else if (e.kind == 2) {
                text.insert(e.offset, 1, static_cast<char>(e.character));
            }
            EXPECT_EQ(text, texts[k]) << "undoing keystroke " << k + 1;
        }
        EXPECT_EQ(text, "");
    }
}

using support::isUtf8;

std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A log whose creator, comments and typed keys all carry `texts[i]`, made with `mask` applied
// to every byte of them.
std::string textsLog(const std::vector<std::string>& texts, char (*mask)(char)) {
    const auto masked = [&](const std::string& t) {
        std::string out = t;
        std::transform(out.begin(), out.end(), out.begin(), mask);
        return out;
    };
    std::string log = support::logHeader(5, 6, 1997, 360000, masked(texts[0]));
    std::uint32_t ticks = 360000;
    for (const std::string& text : texts) {
        log += support::commentEntry(ticks, masked(text));
        for (const char c : masked(text)) {
            const auto byte = static_cast<unsigned char>(c);
            // Printable bytes type themselves; the rest arrive as Alt and the keypad would.
            log += support::keystrokeEntry(ticks += 3, static_cast<std::uint16_t>(byte));
        }
        log += support::keystrokeEntry(ticks += 40, 0x0E08); // a revision, so titles are written
        log += support::keystrokeEntry(ticks += 3, 0x4B00);
        log += support::keystrokeEntry(ticks += 3, 0x0061);
    }
    return log;
}

const std::vector<std::string> hostileTexts = {
    "<script>alert(1)</script>",
    "</script><script>document.title='x'</script>",
    "\"><img src=x onerror=alert(2)>",
    "a & b &amp; c &lt; 'quoted' \"double\"",
    std::string("NUL\0here", 8),
    "\xFF\xFE high bytes \x80\x9B",
    "<!-- --> ]]> <![CDATA[ x",
    "\x1B[2J\r\n\t\x7F",
};

// However a log's texts try, none becomes markup: the page of the hostile texts has exactly
// the markup of the page of the same texts with every markup character turned into 'x', and
// each text shows escaped where it belongs.
TEST(HtmlHostile, LogTextsNeverBecomeMarkup) {
    const std::string page = pageOf(textsLog(hostileTexts, [](char c) { return c; }));
    const std::string tame = pageOf(textsLog(hostileTexts, [](char c) {
        return std::string_view("<>&\"'").find(c) == std::string_view::npos ? c : 'x';
    }));
    EXPECT_TRUE(isUtf8(page));
    for (const std::string_view markup : {"<", ">", "\"", "<script", "</script"}) {
        EXPECT_EQ(countOf(page, markup), countOf(tame, markup)) << markup;
    }
    EXPECT_EQ(countOf(page, "<script"), 2u);
    EXPECT_NE(page.find("<span id=\"creator\">&lt;script&gt;alert(1)&lt;/script&gt;</span>"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_NE(page.find("a &amp; b &amp;amp; c &amp;lt; &#39;quoted&#39; &quot;double&quot;"), std::string::npos);
    // A NUL and the other control bytes show as their pictures, the high bytes as code page 437.
    EXPECT_NE(page.find("NUL\u2400here"), std::string::npos);
    EXPECT_NE(page.find("\u00A0\u25A0 high bytes \u00C7\u00A2"), std::string::npos);
    EXPECT_NE(page.find("\u241B[2J\u240D\u240A\u2409\u2421"), std::string::npos);
    EXPECT_EQ(page.find(std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(page.find("\xE2\x80\xA8"), std::string::npos); // no line separator reaches a script
}

// A text as a string of the replay's data: ASCII JSON that any JSON reader reads back as the
// text, invalid UTF-8 as U+FFFD, with no character left that could end the script element,
// open markup or show a log's quote as a quote. The JSON library's own ASCII dump, made safe
// the same way, is the oracle for every case, invalid sequences included.
TEST(HtmlHostile, ScriptStringsAreTheLibrarysAsciiJsonMadeSafe) {
    std::vector<std::string> texts{"", "plain", "</script>&\"'\\", "\b\t\n\f\r\x01\x1E\x1F\x7F",
                                   "\xC3\xA9 \xE2\x80\xA8 \xE2\x80\xA9 \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                                   "cut \xE2\x80", "lone \x80", "overlong \xC0\xAF \xE0\x80\xAF", "surrogate \xED\xA0\x80",
                                   "past \xF4\x90\x80\x80", "\xF5\x80\x80\x80 \xFF"};
    std::string everyByte;
    for (unsigned byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
        texts.push_back(std::string("a") + static_cast<char>(byte) + "b");
    }
    texts.push_back(everyByte);
    std::string everyCharacter; // every code point to U+07FF, then one in 61 to U+10FFFF
    for (std::uint32_t c = 0x80; c <= 0x10FFFF; c += c < 0x800 ? 1 : 61) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        std::string utf8;
        if (c < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 63))};
        } else if (c < 0x10000) {
            utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 63)),
                    static_cast<char>(0x80 | (c & 63))};
        } else {
            utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 63)),
                    static_cast<char>(0x80 | ((c >> 6) & 63)), static_cast<char>(0x80 | (c & 63))};
        }
        everyCharacter += utf8;
    }
    texts.push_back(everyCharacter);
    for (const std::string& text : texts) {
        const std::string made = scriptString(text);
        const std::string oracle = scriptSafe(nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
        EXPECT_EQ(made, oracle) << text.substr(0, 40);
        EXPECT_EQ(made.find_first_of("<>&"), std::string::npos) << text.substr(0, 40);
        EXPECT_EQ(std::count(made.begin(), made.end(), '"'), 2) << text.substr(0, 40);
        EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
    }
    // Read back, a valid text is itself.
    EXPECT_EQ(nlohmann::json::parse(scriptString(everyCharacter)).get<std::string>(), everyCharacter);
    EXPECT_EQ(scriptString("a\"<b>\xC3\xA9"), "\"a\\u0022\\u003cb\\u003e\\u00e9\"");
}

// The page asks for nothing from any network: the policy forbids it, and no element names a
// place to fetch from.
TEST(HtmlPage, IsSelfContained) {
    const std::string page = pageOf(scriptLog("Hello{P50} world{#note}{BS}d"));
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                        "form-action 'none'; base-uri 'none'\"/>"),
              std::string::npos);
    for (const std::string_view reference : {"src=", "href=", "url(", "@import", "https:", "ftp:"}) {
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
    EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg")); // the SVG namespace only
    for (const std::string_view id : {"id=\"replay-slider\"", "id=\"replay-text\"", "id=\"replay-play\"", "id=\"replay-time\""}) {
        EXPECT_EQ(countOf(page, id), 1u) << id;
    }
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(page.ends_with("</html>\n"));
}

// Each figure cell holds the value --json gives under the path it names, in data-json and its
// title, and shows it: a string as itself, a count whole, a number to at most three decimals,
// no figure as a dash.
TEST(HtmlPage, FigureCellsHoldTheJsonValues) {
    for (const std::string& log : {scriptLog("Hello{P50} world{#note}{BS}d{P90}{CHOME}X"), scriptLog(""),
                                   support::typingLog(3000)}) {
        const std::string page = pageOf(log, {"--pause", "1.5"});
        const nlohmann::json json = nlohmann::json::parse(support::runStatsOn(log, {"--json", "--pause", "1.5"}).out);
        std::size_t cells = 0;
        const std::string figure = "data-figure=\"";
        for (std::size_t at = page.find(figure); at != std::string::npos; at = page.find(figure, at + 1)) {
            const std::size_t pathEnd = page.find('"', at + figure.size());
            const std::string path = page.substr(at + figure.size(), pathEnd - at - figure.size());
            const std::string valueStart = "data-json=\"";
            const std::size_t v = page.find(valueStart, pathEnd);
            const std::size_t vEnd = page.find('"', v + valueStart.size());
            // The value's only reference is a quote's.
            std::string value;
            for (std::size_t i = v + valueStart.size(); i < vEnd; ++i) {
                const bool quote = page.compare(i, 6, "&quot;") == 0;
                value += quote ? '"' : page[i];
                i += quote ? 5 : 0;
            }
            std::string pointer = "/" + path;
            std::replace(pointer.begin(), pointer.end(), '.', '/');
            const nlohmann::json& expected = json.at(nlohmann::json::json_pointer(pointer));
            EXPECT_EQ(nlohmann::json::parse(value), expected) << path;
            // Its title is the exact value too.
            const std::string title = " title=\"" + page.substr(v + valueStart.size(), vEnd - v - valueStart.size()) + "\">";
            EXPECT_EQ(page.compare(vEnd + 1, title.size(), title), 0) << path;
            const std::size_t shownStart = vEnd + 1 + title.size();
            const std::string shown = page.substr(shownStart, page.find("</td>", shownStart) - shownStart);
            if (expected.is_number_float()) {
                // At most three decimals, the value rounded to them.
                const std::size_t point = shown.find('.');
                const std::size_t decimals = point == std::string::npos ? 0 : shown.size() - point - 1;
                EXPECT_LE(decimals, 3u) << path << ": " << shown;
                EXPECT_NEAR(std::stod(shown), expected.get<double>(), 0.5 * std::pow(10.0, -static_cast<double>(decimals)) + 1e-12)
                    << path << ": " << shown;
            } else {
                EXPECT_EQ(shown, expected.is_null()     ? "\u2013"
                                 : expected.is_string() ? expected.get<std::string>()
                                                        : expected.dump())
                    << path;
            }
            ++cells;
        }
        EXPECT_GE(cells, 60u);
    }
}

// The replay's edits take at most 11 bytes a keystroke, the worst being a cursor sent across a
// long text after a day's pause, and steady typing some 5; the whole page grows by less than
// 12 bytes a keystroke of typing.
TEST(HtmlPage, StaysWithinItsBytesPerKeystroke) {
    std::string worst = support::logHeader(1, 1, 2000, 0, "worst");
    std::uint32_t ticks = 0;
    for (int i = 0; i < 3000; ++i) {
        worst += support::keystrokeEntry(ticks += 1, 0x0061);
    }
    for (int i = 0; i < 2000; ++i) {
        ticks = (ticks + 1500000) % 1573040;
        worst += support::keystrokeEntry(ticks, i % 2 == 0 ? 0x7700 : 0x7500);
    }
    const nlohmann::json worstData = replayData(pageOf(worst));
    EXPECT_EQ(worstData["keystrokes"], 5000);
    // 3000 insertions of 'a' a tick apart (1 + 2 + 1 bytes), then 2000 moves of 3000 places
    // after 1,500,000 ticks each (3 + 5 bytes), and each keystroke's event, one of four (1 byte).
    EXPECT_EQ(worstData["edits"].get<std::string>().size(), 3000u * 5 + 2000u * 9);

    const auto typed = [](int keystrokes) {
        std::string log = support::logHeader(1, 1, 2000, 0, "typing");
        for (int i = 0; i < keystrokes; ++i) {
            log += support::keystrokeEntry(static_cast<std::uint32_t>(3 * i), i % 7 == 6 ? 0x3920 : 0x1E61);
        }
        return log;
    };
    const std::size_t small = pageOf(typed(1000)).size();
    const std::size_t large = pageOf(typed(21000)).size();
    EXPECT_LT(large - small, 20000u * pageBytesPerKeystroke);

    // Comments cost the page nothing beyond the first ones it lists: a log of nothing else
    // stays within the fixed part.
    std::string comments = support::logHeader(1, 1, 2000, 0, "notes");
    for (std::uint32_t i = 0; i < 200000; ++i) {
        comments += support::commentEntry(i, "n");
    }
    EXPECT_LT(pageOf(comments).size(), pageFixedBytesAtMost);
}

// The part of `page` between `open` and the next `close`.
std::string sectionOf(const std::string& page, const std::string& open, const std::string& close) {
    const std::size_t start = page.find(open);
    EXPECT_NE(start, std::string::npos) << open;
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = page.find(close, start + open.size());
    return page.substr(start + open.size(), end - start - open.size());
}

std::size_t countIn(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// Every note is one sentence: a capital first, one full stop last, no gap before a comma or
// the stop, no two spaces.
void expectWellFormedNotes(const std::string& page) {
    const std::string open = "<p class=\"note\"";
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t start = page.find('>', at) + 1;
        const std::string text = page.substr(start, page.find("</p>", start) - start);
        ASSERT_GE(text.size(), 2u);
        EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << text;
        EXPECT_EQ(text.find('.'), text.size() - 1) << text;
        EXPECT_NE(text[text.size() - 2], ' ') << text;
        EXPECT_EQ(text.find(" ,"), std::string::npos) << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << text;
        EXPECT_EQ(text.find('<'), std::string::npos) << text;
    }
}

// Beyond a million keystrokes the page says the replay is left out and holds no edits, and
// the final text and the S-notation are shown in part.
TEST(HtmlPage, LeavesTheReplayOutOfAVastLog) {
    std::string log = support::logHeader(1, 1, 2000, 0, "vast");
    log.reserve(log.size() + std::size_t{1000100} * 14);
    for (std::uint32_t i = 0; i < 1'000'100; ++i) {
        log += support::keystrokeEntry(i * 2 % 1573040, 0x1E61);
    }
    const std::string page = pageOf(log);
    EXPECT_NE(page.find("The replay is left out"), std::string::npos);
    EXPECT_EQ(page.find("id=\"replay-slider\""), std::string::npos);
    const nlohmann::json data = replayData(page);
    EXPECT_FALSE(data["replay"].get<bool>());
    EXPECT_EQ(data["edits"], "");
    EXPECT_LT(page.size(), std::size_t{1200} * 1024);
    EXPECT_NE(page.find("The text's first"), std::string::npos);
    const std::size_t shown = countIn(sectionOf(page, "<p class=\"snotation\" id=\"snotation\">", "</p>"), "a");
    EXPECT_LT(shown, 1'000'000u);
    EXPECT_NE(page.find("The S-notation of the first 1000000 keystrokes shows the first " + std::to_string(shown) +
                        " of their 1000000 characters typed."),
              std::string::npos);
    expectWellFormedNotes(page);
}

// The notes under a text shown in part say what is shown, in characters, not in the bytes
// they take on the page: 300,000 '<' typed are 65,536 on the page, each as &lt;, and a log
// of 540,000 keystrokes has all its S-notation's keystrokes but not all its characters.
TEST(HtmlPage, NotesSayWhatIsShown) {
    const auto typedLog = [](std::size_t keystrokes, std::uint16_t word) {
        std::string log = support::logHeader(1, 1, 2000, 0, "long");
        for (std::size_t i = 0; i < keystrokes; ++i) {
            log += support::keystrokeEntry(static_cast<std::uint32_t>(i * 2 % 1573040), word);
        }
        return log;
    };
    const std::string less = pageOf(typedLog(300'000, 0x003C));
    const std::string text = sectionOf(less, "<pre id=\"final-text\">", "</pre>");
    EXPECT_EQ(countIn(text, "&lt;"), 65536u);
    EXPECT_EQ(text.size(), 4 * countIn(text, "&lt;"));
    EXPECT_NE(less.find("<p class=\"note\">The text's first 65536 of its 300000 characters.</p>"), std::string::npos);
    const std::string lessNotation = sectionOf(less, "<p class=\"snotation\" id=\"snotation\">", "</p>");
    EXPECT_LT(countIn(lessNotation, "&lt;"), 300'000u);
    EXPECT_NE(less.find("<p class=\"note\">The S-notation shows the first " +
                        std::to_string(countIn(lessNotation, "&lt;")) + " of the 300000 characters typed.</p>"),
              std::string::npos);
    expectWellFormedNotes(less);

    const std::string many = pageOf(typedLog(540'000, 0x1E61));
    const std::string notation = sectionOf(many, "<p class=\"snotation\" id=\"snotation\">", "</p>");
    EXPECT_EQ(notation.find_first_not_of('a'), std::string::npos);
    EXPECT_LT(notation.size(), 540'000u);
    EXPECT_NE(many.find("<p class=\"note\">The S-notation shows the first " + std::to_string(notation.size()) +
                        " of the 540000 characters typed.</p>"),
              std::string::npos);
    const std::string manyText = sectionOf(many, "<pre id=\"final-text\">", "</pre>");
    EXPECT_EQ(manyText.find_first_not_of('a'), std::string::npos);
    EXPECT_NE(many.find("<p class=\"note\">The text's first " + std::to_string(manyText.size()) +
                        " of its 540000 characters.</p>"),
              std::string::npos);
    expectWellFormedNotes(many);
}

// Logs that end inside a deletion or an insertion, and others: every <ins> and <del> of the
// page's S-notation is titled with its revision's kind, number, time and the pause before it,
// as --table revisions gives them, and every revision of the table has its title.
TEST(HtmlPage, RevisionTitlesCarryTheTimesOfTheRevisionTable) {
    const std::string_view scripts[] = {
        "abc{P50}{BS}",                        // inside a deletion at the leading edge
        "abcd{L}{L}{P80}{BS}{BS}",             // inside a deletion in the text
        "ab{L}{DEL}",                          // inside one of Delete
        "abcd{L}{L}{P70}XY",                   // inside an insertion
        "abc{L}{L}{P40}X{P90}{BS}",            // inside a deletion within an insertion
        "x{L}{P45}y",                          // inside an insertion at the start
        "ab{P60}{BS}{ESC}{BS}xy{HOME}{P30}z",  // after others, inside an insertion
        "abc{L}{P20}X{END}{P33}{BS}{BS}",      // an insertion, then inside a deletion
    };
    for (const std::string_view script : scripts) {
        const std::string log = scriptLog(script);
        const std::vector<std::vector<std::string>> rows =
            support::csvRows(support::runStatsOn(log, {"--table", "revisions"}).out);
        ASSERT_GE(rows.size(), 2u) << script;
        ASSERT_EQ(rows[0][0], "revision");
        ASSERT_EQ(rows[0][1], "kind");
        ASSERT_EQ(rows[0][4], "time");
        ASSERT_EQ(rows[0][6], "pauseBeforeSeconds");
        const std::string page = pageOf(log);
        const std::string notation = sectionOf(page, "<p class=\"snotation\" id=\"snotation\">", "</p>");
        std::vector<bool> titled(rows.size(), false);
        // Each title reads "Insertion N at TIME, after S s" or "..., the first keystroke".
        for (std::size_t at = notation.find(" title=\""); at != std::string::npos; at = notation.find(" title=\"", at + 1)) {
            const std::string tag = notation.substr(notation.rfind('<', at) + 1, at - notation.rfind('<', at) - 1);
            if (tag != "ins" && tag != "del") {
                EXPECT_EQ(tag, "span class=\"break\"") << script;
                continue;
            }
            const std::size_t start = at + 8;
            const std::string text = notation.substr(start, notation.find('"', start) - start);
            const std::string kind = text.substr(0, text.find(' '));
            ASSERT_TRUE(kind == "Insertion" || kind == "Deletion") << script << ": " << text;
            const std::size_t number = std::stoul(text.substr(kind.size() + 1));
            const std::size_t timeAt = text.find(" at ");
            const std::size_t comma = text.find(", ");
            ASSERT_NE(timeAt, std::string::npos) << script << ": " << text;
            ASSERT_NE(comma, std::string::npos) << script << ": " << text;
            const std::string time = text.substr(timeAt + 4, comma - timeAt - 4);
            const std::string pause = text.substr(comma + 2);
            ASSERT_LT(number, rows.size()) << script << ": " << text;
            const std::vector<std::string>& row = rows[number];
            EXPECT_EQ(row[0], std::to_string(number));
            EXPECT_EQ(tag == "ins" ? "insertion" : "deletion", row[1]) << script << ": " << text;
            EXPECT_EQ(kind == "Insertion" ? "insertion" : "deletion", row[1]) << script << ": " << text;
            EXPECT_EQ(time, row[4]) << script << ": " << text;
            if (row[6].empty()) {
                EXPECT_EQ(pause, "the first keystroke") << script << ": " << text;
            } else {
                ASSERT_TRUE(pause.starts_with("after ") && pause.ends_with(" s")) << script << ": " << text;
                EXPECT_NEAR(std::stod(pause.substr(6)), std::stod(row[6]), 0.005 + 1e-9) << script << ": " << text;
            }
            titled[number] = true;
        }
        for (std::size_t number = 1; number < rows.size(); ++number) {
            EXPECT_TRUE(titled[number]) << script << ": revision " << number << " has no title";
        }
    }
}

// The log as its first `entries` entries, written anew by the test's own account of the format.
std::string cutLog(const std::string& log, std::size_t entries) {
    const support::DecodedLog decoded = support::decodeLog(log);
    std::string cut = support::logHeader(static_cast<std::uint16_t>(decoded.day), static_cast<std::uint16_t>(decoded.month),
                                         static_cast<std::uint16_t>(decoded.year), decoded.startTicks, decoded.creator);
    for (std::size_t i = 0; i < entries && i < decoded.entries.size(); ++i) {
        const support::DecodedEntry& e = decoded.entries[i];
        cut += e.comment ? support::commentEntry(e.tickCount, e.text) : support::keystrokeEntry(e.tickCount, e.keyWord);
    }
    return cut;
}

// --until N gives, in every output, what the log of its first N entries gives.
TEST(Until, EveryOutputIsThatOfTheLogCutShort) {
    const std::string log = scriptLog("The cat{P60} sat{#first}{BS}{BS}{BS}slept.{CHOME}{R}{R}{R} black{#second}{P80}!");
    const std::vector<std::vector<std::string>> outputs = {
        {}, {"--json"}, {"--csv"}, {"--text"}, {"--linear"}, {"--snotation"}, {"--table", "revisions"},
        {"--table", "slices"}, {"--svg", "-"}, {"--html", "-"}};
    const std::size_t entries = support::decodeLog(log).entries.size();
    for (const std::size_t until : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, entries - 1, entries, entries + 3}) {
        for (std::vector<std::string> options : outputs) {
            const support::InProcessRun expected = support::runStatsOnNamed(cutLog(log, until), options);
            options.insert(options.end(), {"--until", std::to_string(until)});
            const support::InProcessRun run = support::runStatsOnNamed(log, options);
            EXPECT_EQ(run.status, ExitStatus::done);
            EXPECT_EQ(run.out, expected.out) << options.front() << " --until " << until;
        }
    }
}

TEST(Until, TakesTheTextsOfTheWorkedExample) {
    const std::string log = scriptLog("ab{#c}cd{BS}");
    const struct {
        std::uint64_t until;
        std::string_view text;
    } cases[] = {{0, ""}, {1, "a"}, {2, "ab"}, {3, "ab"}, {4, "abc"}, {5, "abcd"}, {6, "abc"}, {99, "abc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(textUntil(log, c.until), c.text) << c.until;
    }
}

TEST(Until, RefusesAnythingButDigits) {
    for (const std::string bad : {"", "-1", "+3", " 3", "3 ", "1.5", "1e3", "x", "0x10", "18446744073709551616"}) {
        const support::InProcessRun run = support::runStatsOn(scriptLog("ab"), {"--until", bad});
        EXPECT_EQ(run.status, ExitStatus::usage) << bad;
        EXPECT_EQ(run.err, "typvue-stats: --until takes a whole number of entries, 0 or more, not '" + bad +
                               "' (see 'typvue-stats --help')\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(support::runStatsOn(scriptLog("ab"), {"--text", "--until", "18446744073709551615"}).out, "ab");
    EXPECT_EQ(support::runStatsOn(scriptLog("ab"), {"--text", "--until", "007"}).out, "ab");
}

TEST(HtmlPage, SharesStandardOutputWithNoOtherOutput) {
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--html", "-", "--json"}, {"--html", "-", "--svg", "-"}, {"--html", "-", "--text"}}) {
        const support::InProcessRun run = support::runStatsOn(scriptLog("ab"), options);
        EXPECT_EQ(run.status, ExitStatus::usage);
        EXPECT_EQ(run.err, "typvue-stats: --html - and another output cannot both have standard output "
                           "(see 'typvue-stats --help')\n");
    }
    const support::InProcessRun empty = support::runStatsOn(scriptLog("ab"), {"--html", ""});
    EXPECT_EQ(empty.status, ExitStatus::usage);
}

// A page file is the page of standard output, written whole beside a format on standard output,
// and never the log itself: then nothing is written at all.
TEST(HtmlPage, FileIsWrittenWholeAndNeverOverTheLog) {
    const support::ScratchDir dir;
    const std::string logBytes = scriptLog("Hello{P50} world");
    const std::string log = dir.file("day.log", logBytes);
    const std::string page = dir.path + "/day.html";
    const support::InProcessRun beside = support::runStatsWith({"--html", page, "--text", log});
    EXPECT_EQ(beside.status, ExitStatus::done);
    EXPECT_EQ(beside.out, "Hello world");
    std::string written = support::readFile(page);
    for (std::size_t at = written.find(log); at != std::string::npos; at = written.find(log, at)) {
        written.replace(at, log.size(), "LOG");
    }
    EXPECT_EQ(written, pageOf(logBytes));
    EXPECT_EQ(support::namesIn(dir.path), (std::vector<std::string>{"day.html", "day.log"}));

    const support::InProcessRun overLog = support::runStatsWith({"--html", log, log});
    EXPECT_EQ(overLog.status, ExitStatus::failed);
    EXPECT_EQ(overLog.err, "typvue-stats: '" + log + "' is the log itself; nothing written\n");
    EXPECT_EQ(support::readFile(log), logBytes);
}

// The page and, beside it, one whose S-notation follows every edit, from one analysis: the
// page's own leaves out the edits past where it stops being shown.
class PagesSideBySide final : public OutputSink {
public:
    PagesSideBySide() { whole.boundNotation = false; }
    void require(AnalysisOptions& options) const override {
        options.keepRemovedCharacters = true;
        options.keepRevisionTexts = true;
    }
    [[nodiscard]] bool followsEntries() const override { return true; }
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        addToGraph(graph, entry, effect);
        addToPage(bounded, entry, effect, effect.cursor);
        addToPage(whole, entry, effect, effect.cursor);
        return true;
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override { return PagesSideBySide::entry(entry, effect); }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        finishGraph(graph);
        for (auto [record, page] : {std::pair{&bounded, &boundedPage}, std::pair{&whole, &wholePage}}) {
            finishPage(*record, end);
            auto out = std::make_unique<OutputBuffer>();
            out->memory = page;
            writeHtmlPage(*out, analysis, graph, *record, "LOG");
            flush(*out);
        }
        leftOut = bounded.notation.keptBefore < unboundedNotation;
    }
    [[nodiscard]] bool failed() const override { return false; }

    ProcessGraph graph;
    PageRecord bounded;
    PageRecord whole;
    std::string boundedPage;
    std::string wholePage;
    bool leftOut = false; // the bounded page's notation left edits out
};

// Random keys all over a text as a key script, `keys` of them: letters, Space and Enter, and
// of every hundred keys `moves` arrows, Home and End, to the text's start and end, and `removals`
// Backspace and Delete.
std::string keysAllOver(unsigned seed, int keys, int moves, int removals) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    const std::string_view movesOf[] = {"{L}", "{L}", "{R}", "{R}", "{UP}", "{HOME}", "{END}", "{CHOME}", "{CEND}"};
    std::string script;
    for (int i = 0; i < keys; ++i) {
        const int p = percent(random);
        if (p < moves) {
            script += movesOf[static_cast<std::size_t>(percent(random)) % std::size(movesOf)];
        } else if (p < moves + removals) {
            script += p % 3 == 0 ? "{DEL}" : "{BS}";
        } else {
            script += "abcdefghij klmnop\nqrstuvwxyz"[static_cast<std::size_t>(percent(random)) % 28];
        }
        if (p % 17 == 0) {
            script += "{P90}";
        }
    }
    return script;
}

// Whatever the keys, the page's S-notation is that of the notation that followed every edit:
// on text edited all over, with jumps to its start among the edits, on plain typing with
// revisions now and then, and on edits at places stepped across where the page's notation
// stops; and on each the bound was found and edits were left out.
TEST(HtmlPage, SnotationLeavesOutOnlyWhatIsNeverShown) {
    const struct {
        unsigned seed;
        int keys;
        int moves;
        int removals;
    } cases[] = {{1, 60'000, 20, 10}, {2, 60'000, 40, 25}, {3, 40'000, 5, 45}, {4, 200'000, 3, 2}, {5, 60'000, 20, 10}};
    for (const auto& c : cases) {
        std::string script = keysAllOver(c.seed, c.keys, c.moves, c.removals);
        if (c.seed == 5) {
            // Cut just past 32,768 characters typed, where the page looks for its bound again,
            // then edits a line further up each time, from the text's end to its start, and so
            // on both sides of that bound.
            std::size_t typed = 0;
            std::size_t cut = 0;
            for (; cut < script.size() && typed <= 32'800; ++cut) {
                if (script[cut] == '{') {
                    cut = script.find('}', cut);
                } else {
                    ++typed;
                }
            }
            script.resize(cut);
            for (int lines = 10; lines <= 1'600; lines += 10) {
                script += "{CEND}";
                for (int i = 0; i < lines; ++i) {
                    script += "{UP}";
                }
                script += "XY{BS}{DEL}Z";
            }
        }
        const std::string path = support::writeTempFile(scriptLog(script));
        const OpenedFile file = openLogFile(path.c_str());
        ASSERT_GE(file.fd, 0);
        std::vector<char> block(65536);
        auto reader = std::make_unique<LogReader>();
        reader->fd = file.fd;
        reader->block = block;
        PagesSideBySide pages;
        OutputSink* const sinks[] = {&pages};
        SessionAnalysis analysis;
        EXPECT_TRUE(runPipeline(*reader, {}, sinks, analysis).started);
        closeLogFile(file.fd);
        std::remove(path.c_str());
        EXPECT_TRUE(pages.leftOut) << "seed " << c.seed;
        EXPECT_NE(pages.boundedPage.find("<p class=\"note\">The S-notation shows the first "), std::string::npos);
        EXPECT_TRUE(pages.boundedPage == pages.wholePage) << "seed " << c.seed;
    }
}

} // namespace
