#include "writers/stats_writers.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "session/cp437.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace typvue {

namespace {

using Json = nlohmann::ordered_json;

std::string timeText(std::uint32_t ticks) {
    std::array<char, timeTextWidth> text{};
    formatTickTime(ticks, text);
    return {text.data(), text.size()};
}

std::string dateText(const LogHeader& header) {
    std::array<char, dateTextWidth> text{};
    formatLogDate(header.day, header.month, header.year, text);
    return {text.data(), text.size()};
}

std::string_view trimmedName(std::uint16_t keyWord) {
    const std::string_view name = lookupKeyName(keyWord);
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

template <typename T> Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json timeOrNull(const std::optional<std::uint32_t>& ticks) {
    return ticks ? Json(timeText(*ticks)) : Json(nullptr);
}

struct KeyCount {
    std::uint16_t keyWord;
    std::uint64_t count;
};

// Most used first, then by keystroke word.
std::vector<KeyCount> rankedKeys(const SessionAnalysis& a) {
    std::vector<KeyCount> keys;
    keys.reserve(a.wordsTyped.size());
    for (const std::uint16_t word : a.wordsTyped) {
        // cppcheck-suppress useStlAlgorithm
        keys.push_back({word, a.keyCounts[word]});
    }
    std::sort(keys.begin(), keys.end(), [](const KeyCount& x, const KeyCount& y) {
        return x.count != y.count ? x.count > y.count : x.keyWord < y.keyWord;
    });
    return keys;
}

std::string roundTrip(double value) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string fixed(double value, int decimals) {
    char text[48];
    (void)std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
void putCsvField(OutputBuffer& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        put(out, field);
        return;
    }
    put(out, '"');
    for (const char c : field) {
        if (c == '"') {
            put(out, '"');
        }
        put(out, c);
    }
    put(out, '"');
}

} // namespace

namespace {

// The JSON is written as it goes, two blanks an indent level, in exactly the layout of a
// pretty-printed document; only each leaf value passes through the JSON library, which escapes
// strings and writes numbers in their shortest exact form. So no part of the output, the text
// and the lists included, is ever held whole.
struct JsonWriter {
    OutputBuffer& out;
    int depth = 0;
    bool first = true;

    void indent() {
        put(out, '\n');
        put(out, std::string(static_cast<std::size_t>(depth) * 2, ' '));
    }
    void key(std::string_view name) {
        put(out, first ? "" : ",");
        first = false;
        indent();
        if (!name.empty()) { // the field names are plain ASCII words
            put(out, '"');
            put(out, name);
            put(out, "\": ");
        }
    }
    void open(std::string_view name, char bracket) {
        key(name);
        put(out, bracket);
        ++depth;
        first = true;
    }
    void close(char bracket) {
        --depth;
        if (!first) {
            indent();
        }
        put(out, bracket);
        first = false;
    }
    void value(std::string_view name, const Json& leaf) {
        key(name);
        put(out, leaf.dump());
    }
};

// Every code page 437 byte as the JSON library writes it inside a string, so a text as long as
// the log can be escaped byte by byte rather than copied whole into a JSON value.
struct EscapedBytes {
    std::array<std::string, 256> forms;
    std::array<bool, 256> plain{}; // the byte stands for itself
};

const EscapedBytes& escapedBytes() {
    static const EscapedBytes table = [] {
        EscapedBytes t;
        for (std::size_t byte = 0; byte < t.forms.size(); ++byte) {
            const std::string dumped = Json(cp437ToUtf8(std::string(1, static_cast<char>(byte)))).dump();
            t.forms[byte] = dumped.substr(1, dumped.size() - 2);
            t.plain[byte] = t.forms[byte] == std::string(1, static_cast<char>(byte));
        }
        return t;
    }();
    return table;
}

// Code page 437 bytes as the inside of a JSON string; plain bytes go over in runs.
void putEscaped(OutputBuffer& out, std::string_view bytes) {
    const EscapedBytes& table = escapedBytes();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!table.plain[byte]) {
            put(out, bytes.substr(runStart, i - runStart));
            put(out, table.forms[byte]);
            runStart = i + 1;
        }
    }
    put(out, bytes.substr(runStart));
}

Json timeJson(bool present, std::uint32_t ticks) {
    return present ? Json(timeText(ticks)) : Json(nullptr);
}

} // namespace

void writeJson(OutputBuffer& out, const SessionAnalysis& a) {
    const SessionFigures f = sessionFigures(a);
    JsonWriter w{out};
    put(out, '{');
    ++w.depth;
    w.open("log", '{');
    w.value("creator", cp437ToUtf8(a.creator));
    w.value("date", dateText(a.header));
    w.value("start", timeText(a.header.startTicks));
    w.close('}');
    w.value("pauseThresholdSeconds", a.pauseThresholdSeconds);
    w.value("keystrokes", a.keystrokes);
    w.value("comments", a.comments);
    w.value("typingSeconds", f.typingSeconds);
    w.value("activeSeconds", f.activeSeconds);
    w.value("keystrokesPerMinute", orNull(f.keystrokesPerMinute));
    w.value("wpmTyped", orNull(f.wpmTyped));
    w.value("wpmKept", orNull(f.wpmKept));
    w.open("pauses", '{');
    w.value("count", a.pauses);
    w.value("totalSeconds", f.pauseSeconds);
    w.value("longestSeconds", f.longestPauseSeconds);
    w.value("longestAt", timeOrNull(f.longestPauseAt));
    w.close('}');
    w.open("bursts", '{');
    w.value("count", f.bursts);
    w.value("meanKeystrokes", orNull(f.meanBurstKeystrokes));
    w.value("longestKeystrokes", a.longestBurst);
    w.close('}');
    w.open("intervals", '{');
    w.value("count", a.intervals);
    w.value("medianSeconds", orNull(f.medianIntervalSeconds));
    w.value("p90Seconds", orNull(f.p90IntervalSeconds));
    w.value("meanSeconds", orNull(f.meanIntervalSeconds));
    w.close('}');
    w.open("keys", '{');
    w.value("text", a.classCounts[0]);
    w.value("backspace", a.classCounts[1]);
    w.value("delete", a.classCounts[2]);
    w.value("navigation", a.classCounts[3]);
    w.value("other", a.classCounts[4]);
    w.value("unknown", unknownKeystrokes(a));
    w.close('}');
    w.value("removedCharacters", a.removedCharacters);
    w.open("text", '{');
    w.value("characters", f.textCharacters);
    w.value("lines", f.textLines);
    // The content chunk by chunk, in one string.
    w.key("content");
    put(out, '"');
    for (const std::string_view chunk : textChunks(a.text)) {
        putEscaped(out, chunk);
    }
    put(out, '"');
    w.close('}');
    w.open("keyCounts", '[');
    for (const KeyCount& k : rankedKeys(a)) {
        w.open("", '{');
        w.value("keyWord", k.keyWord);
        w.value("key", trimmedName(k.keyWord));
        w.value("count", k.count);
        w.close('}');
    }
    w.close(']');
    w.open("segments", '[');
    for (const Segment& s : a.segments) {
        const bool any = s.keystrokes > 0;
        w.open("", '{');
        w.value("comment", s.comment ? Json(cp437ToUtf8(*s.comment)) : Json(nullptr));
        w.value("keystrokes", s.keystrokes);
        w.value("textKeys", s.textKeys);
        w.value("typingSeconds", secondsOf(s.intervalTicks));
        w.value("firstAt", timeJson(any, s.firstTicks));
        w.value("lastAt", timeJson(any, s.lastTicks));
        w.close('}');
    }
    w.close(']');
    --w.depth;
    put(out, "\n}\n");
}

void writeTextOnly(OutputBuffer& out, const SessionAnalysis& a) {
    // Chunk by chunk, so the text is never held twice.
    std::string utf8;
    for (const std::string_view chunk : textChunks(a.text)) {
        utf8.clear();
        appendUtf8(utf8, chunk);
        put(out, utf8);
    }
}

void writeSummary(OutputBuffer& out, const SessionAnalysis& a, std::string_view lineEnd) {
    const SessionFigures f = sessionFigures(a);
    auto line = [&](std::string_view label, const std::string& value) {
        put(out, label);
        put(out, std::string(14 - label.size(), ' '));
        put(out, value);
        put(out, lineEnd);
    };
    auto seconds = [](double value) { return fixed(value, 2) + " s"; };
    auto perMinute = [](const std::optional<double>& value, const char* unit) {
        return value ? fixed(*value, 1) + " " + unit : std::string("- ") + unit;
    };
    line("Log", cp437ToUtf8(a.creator));
    line("Created", dateText(a.header) + " at " + timeText(a.header.startTicks));
    line("Entries", std::to_string(a.keystrokes) + " keystrokes, " + std::to_string(a.comments) +
                        " comments");
    line("Typing time", seconds(f.typingSeconds) + ", of which " + seconds(f.activeSeconds) +
                            " active");
    line("Speed", perMinute(f.keystrokesPerMinute, "keystrokes/min") + ", " +
                      perMinute(f.wpmTyped, "wpm typed") + ", " + perMinute(f.wpmKept, "wpm kept"));
    std::string pauses = std::to_string(a.pauses) + " of " + roundTrip(a.pauseThresholdSeconds) +
                         " s or more, " + seconds(f.pauseSeconds) + " in all";
    if (f.longestPauseAt) {
        pauses += ", longest " + seconds(f.longestPauseSeconds) + " at " + timeText(*f.longestPauseAt);
    }
    line("Pauses", pauses);
    line("Bursts", std::to_string(f.bursts) + ", " +
                       (f.meanBurstKeystrokes ? fixed(*f.meanBurstKeystrokes, 1) : std::string("-")) +
                       " keystrokes on average, longest " + std::to_string(a.longestBurst));
    line("Intervals",
         f.medianIntervalSeconds
             ? "median " + seconds(*f.medianIntervalSeconds) + ", 90th percentile " +
                   seconds(*f.p90IntervalSeconds) + ", mean " + seconds(*f.meanIntervalSeconds)
             : std::string("none within bursts"));
    line("Keys", std::to_string(a.classCounts[0]) + " text, " + std::to_string(a.classCounts[1]) +
                     " backspace, " + std::to_string(a.classCounts[2]) + " delete, " +
                     std::to_string(a.classCounts[3]) + " navigation, " +
                     std::to_string(a.classCounts[4]) + " other (" + std::to_string(unknownKeystrokes(a)) +
                     " unknown)");
    line("Revisions", std::to_string(a.removedCharacters) + " characters removed");
    line("Text", std::to_string(f.textCharacters) + " characters on " + std::to_string(f.textLines) +
                     " lines");
    put(out, lineEnd);
    put(out, "Most used keys");
    put(out, lineEnd);
    const std::vector<KeyCount> keys = rankedKeys(a);
    for (std::size_t i = 0; i < keys.size() && i < 10; ++i) {
        const std::string_view name = trimmedName(keys[i].keyWord);
        const std::string count = std::to_string(keys[i].count);
        put(out, "  ");
        put(out, name);
        put(out, std::string(keyNameWidth + 8 - name.size() - std::min<std::size_t>(count.size(), 8), ' '));
        put(out, count);
        put(out, lineEnd);
    }
}

void writeCsvHeader(OutputBuffer& out) {
    put(out, "entry,kind,tickCount,time,elapsedSeconds,intervalSeconds,keyWord,key,scanCode,"
             "asciiValue,class,character,textLength,comment\r\n");
}

void writeCsvRow(OutputBuffer& out, std::uint64_t entryNumber, const LogEntry& entry,
                 const EntryEffect& effect, const SessionAnalysis& a) {
    put(out, std::to_string(entryNumber));
    const std::string common = "," + std::to_string(entry.tickCount) + "," + timeText(entry.tickCount) + ",";
    if (isComment(entry)) {
        put(out, ",comment");
        put(out, common);
        put(out, ",,,,,,,,");
        put(out, std::to_string(a.text.length));
        put(out, ',');
        putCsvField(out, cp437ToUtf8(entry.commentText));
        put(out, "\r\n");
        return;
    }
    const std::uint16_t word = entry.record.keyWord;
    put(out, ",keystroke");
    put(out, common);
    put(out, roundTrip(secondsOf(a.totalTicks)));
    put(out, ',');
    if (effect.interval) {
        put(out, roundTrip(secondsOf(*effect.interval)));
    }
    put(out, ',');
    put(out, hex(word, 4));
    put(out, ',');
    putCsvField(out, trimmedName(word));
    put(out, ',');
    put(out, hex(word >> 8u, 2));
    put(out, ',');
    put(out, hex(word & 0xFFu, 2));
    put(out, ',');
    put(out, keyClassName(effect.action.keyClass));
    put(out, ',');
    const char c = effect.action.character;
    if (effect.action.keyClass == KeyClass::text && c != '\n' && c != '\t') {
        std::string character;
        appendUtf8(character, static_cast<unsigned char>(c));
        putCsvField(out, character);
    }
    put(out, ',');
    put(out, std::to_string(a.text.length));
    put(out, ",\r\n");
}

} // namespace typvue
