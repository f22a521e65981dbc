#include "writers/stats_writers.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "session/cp437.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <streambuf>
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

// Feeds the JSON serializer's output straight into the buffered writer.
struct BufferStream : std::streambuf {
    OutputBuffer* out = nullptr;
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            put(*out, static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        put(*out, std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }
};

struct KeyCount {
    std::uint16_t keyWord;
    std::uint64_t count;
};

// Most used first, then by keystroke word.
std::vector<KeyCount> rankedKeys(const SessionAnalysis& a) {
    std::vector<KeyCount> keys;
    for (std::size_t word = 0; word < a.keyCounts.size(); ++word) {
        if (a.keyCounts[word] > 0) {
            keys.push_back({static_cast<std::uint16_t>(word), a.keyCounts[word]});
        }
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const KeyCount& x, const KeyCount& y) { return x.count > y.count; });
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

void writeJson(OutputBuffer& out, SessionAnalysis& a) {
    const SessionFigures f = sessionFigures(a);
    Json keyCounts = Json::array();
    for (const KeyCount& k : rankedKeys(a)) {
        // cppcheck-suppress useStlAlgorithm
        keyCounts.push_back(
            {{"keyWord", k.keyWord}, {"key", std::string(trimmedName(k.keyWord))}, {"count", k.count}});
    }
    Json segments = Json::array();
    for (const Segment& s : a.segments) {
        const bool any = s.keystrokes > 0;
        segments.push_back({{"comment", s.comment ? Json(cp437ToUtf8(*s.comment)) : Json(nullptr)},
                            {"keystrokes", s.keystrokes},
                            {"textKeys", s.textKeys},
                            {"typingSeconds", secondsOf(s.intervalTicks)},
                            {"firstAt", any ? Json(timeText(s.firstTicks)) : Json(nullptr)},
                            {"lastAt", any ? Json(timeText(s.lastTicks)) : Json(nullptr)}});
    }
    Json j;
    j["log"] = {{"creator", cp437ToUtf8(a.creator)},
                {"date", dateText(a.header)},
                {"start", timeText(a.header.startTicks)}};
    j["pauseThresholdSeconds"] = a.pauseThresholdSeconds;
    j["keystrokes"] = a.keystrokes;
    j["comments"] = a.comments;
    j["typingSeconds"] = f.typingSeconds;
    j["activeSeconds"] = f.activeSeconds;
    j["keystrokesPerMinute"] = orNull(f.keystrokesPerMinute);
    j["wpmTyped"] = orNull(f.wpmTyped);
    j["wpmKept"] = orNull(f.wpmKept);
    j["pauses"] = {{"count", a.pauses},
                   {"totalSeconds", f.pauseSeconds},
                   {"longestSeconds", f.longestPauseSeconds},
                   {"longestAt", timeOrNull(f.longestPauseAt)}};
    j["bursts"] = {{"count", f.bursts},
                   {"meanKeystrokes", orNull(f.meanBurstKeystrokes)},
                   {"longestKeystrokes", a.longestBurst}};
    j["intervals"] = {{"count", a.intervals},
                      {"medianSeconds", orNull(f.medianIntervalSeconds)},
                      {"p90Seconds", orNull(f.p90IntervalSeconds)},
                      {"meanSeconds", orNull(f.meanIntervalSeconds)}};
    j["keys"] = {{"text", a.classCounts[0]},       {"backspace", a.classCounts[1]},
                 {"delete", a.classCounts[2]},     {"navigation", a.classCounts[3]},
                 {"other", a.classCounts[4]},      {"unknown", a.unknownKeys}};
    j["removedCharacters"] = a.removedCharacters;
    j["text"] = {{"characters", f.textCharacters}, {"lines", f.textLines}, {"content", takeTextUtf8(a.text)}};
    j["keyCounts"] = std::move(keyCounts);
    j["segments"] = std::move(segments);

    BufferStream stream;
    stream.out = &out;
    std::ostream os(&stream);
    os << std::setw(2) << j << '\n';
}

void writeTextOnly(OutputBuffer& out, SessionAnalysis& a) {
    put(out, takeTextUtf8(a.text));
}

void writeSummary(OutputBuffer& out, SessionAnalysis& a, std::string_view lineEnd) {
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
                     std::to_string(a.classCounts[4]) + " other (" + std::to_string(a.unknownKeys) +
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
