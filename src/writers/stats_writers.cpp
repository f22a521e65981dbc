#include "writers/stats_writers.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "session/cp437.h"
#include "writers/path_text.h"
#include "writers/control_pictures.h"
#include "writers/csv_cells.h"
#include "writers/measure_tables.h"
#include "writers/number_text.h"
#include "writers/study_writers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace typvue {

namespace {

using Json = nlohmann::ordered_json;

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
    keys.reserve(a.wordsTyped().size());
    for (const std::uint16_t word : a.wordsTyped()) {
        // cppcheck-suppress useStlAlgorithm
        keys.push_back({word, a.keyCount(word)});
    }
    std::sort(keys.begin(), keys.end(), [](const KeyCount& x, const KeyCount& y) {
        return x.count != y.count ? x.count > y.count : x.keyWord < y.keyWord;
    });
    return keys;
}

void putBlanks(OutputBuffer& out, std::size_t count) {
    for (; count > 0; --count) {
        put(out, ' ');
    }
}

// Writes `text` at `p` and returns the end of what it wrote.
char* putAt(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
// It takes at most twice the field's length and two more bytes.
char* putCsvFieldAt(char* p, std::string_view field) {
    // A plain loop: find_first_of searches the four bytes once for every byte of the field.
    if (std::none_of(field.begin(), field.end(),
                     [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        return putAt(p, field);
    }
    *p++ = '"';
    for (const char c : field) {
        if (c == '"') {
            *p++ = '"';
        }
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

// What a keystroke row says that depends on its word alone, keyWord to character with their
// commas, and the interval column of the shorter intervals: the same on every row, so written
// once, when the first row needs them, instead of on each of millions of rows.
constexpr std::size_t wordColumnsRoom = 96; // the longest, its name and character quoted
constexpr std::uint32_t tabledIntervals = 4096;
struct CsvTables {
    std::string wordColumns;                         // every word's, one after another
    std::array<std::uint32_t, 65537> wordStart{};    // where each word's begin
    std::string intervals;                           // numberRoom bytes for each
    std::array<std::uint8_t, tabledIntervals> intervalLength{};
};

const CsvTables& csvTables() {
    static const CsvTables tables = [] {
        CsvTables t;
        t.wordColumns.reserve(std::size_t{65536} * 40);
        std::array<char, wordColumnsRoom> columns{};
        for (std::uint32_t word = 0; word < 65536; ++word) {
            const KeyAction action = keyAction(static_cast<std::uint16_t>(word));
            char* p = putHex(columns.data(), word, 4);
            *p++ = ',';
            p = putCsvFieldAt(p, trimmedName(static_cast<std::uint16_t>(word)));
            *p++ = ',';
            p = putHex(p, word >> 8u, 2);
            *p++ = ',';
            p = putHex(p, word & 0xFFu, 2);
            *p++ = ',';
            p = putAt(p, keyClassName(action.keyClass));
            *p++ = ',';
            const char c = action.character;
            if (action.keyClass == KeyClass::text && c != '\n' && c != '\t') {
                std::string character;
                appendUtf8(character, static_cast<unsigned char>(c));
                p = putCsvFieldAt(p, character);
            }
            *p++ = ',';
            t.wordStart[word] = static_cast<std::uint32_t>(t.wordColumns.size());
            t.wordColumns.append(columns.data(), p);
        }
        t.wordStart[65536] = static_cast<std::uint32_t>(t.wordColumns.size());
        // Rows copy a word's columns by wordColumnsRoom bytes at a time.
        t.wordColumns.append(wordColumnsRoom, ' ');
        t.intervals.assign(std::size_t{tabledIntervals} * numberRoom, ' ');
        for (std::uint32_t ticks = 0; ticks < tabledIntervals; ++ticks) {
            // cppcheck-suppress redundantInitialization
            char* const at = t.intervals.data() + std::size_t{ticks} * numberRoom;
            t.intervalLength[ticks] = static_cast<std::uint8_t>(putRoundTrip(at, secondsOf(ticks)) - at);
        }
        return t;
    }();
    return tables;
}

} // namespace

namespace {

// The JSON is written as it goes, in exactly the layout of a pretty-printed document (two
// blanks an indent level) or of a compact one on a single line; only each leaf value passes
// through the JSON library, which escapes strings and writes numbers in their shortest exact
// form. So no part of the output, the text and the lists included, is ever held whole.
struct JsonWriter {
    OutputBuffer& out;
    bool compact = false;
    int depth = 0;
    bool first = true;

    void indent() {
        if (!compact) {
            static constexpr std::string_view blanks = "                                ";
            put(out, '\n');
            for (auto n = static_cast<std::size_t>(depth) * 2; n > 0;) {
                const std::size_t step = std::min(n, blanks.size());
                put(out, blanks.substr(0, step));
                n -= step;
            }
        }
    }
    void key(std::string_view name) {
        put(out, first ? "" : ",");
        first = false;
        indent();
        if (!name.empty()) { // the field names are plain ASCII words
            put(out, '"');
            put(out, name);
            put(out, compact ? "\":" : "\": ");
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
    // Numbers and flags straight into the output: a session has thousands of them, and a JSON
    // value each would cost more than the analysis.
    template <typename T>
        requires std::is_arithmetic_v<T>
    void value(std::string_view name, T number) {
        if constexpr (std::is_same_v<T, bool>) {
            key(name);
            put(out, number ? "true" : "false");
        } else if constexpr (std::is_floating_point_v<T>) {
            key(name);
            char* at = room(out, numberRoom);
            out.used += static_cast<std::size_t>(putJsonNumber(at, number) - at);
        } else if constexpr (std::is_unsigned_v<T>) {
            key(name);
            char* at = room(out, numberRoom);
            out.used += static_cast<std::size_t>(putDecimal(at, number) - at);
        } else {
            value(name, Json(number));
        }
    }
    template <typename T> void value(std::string_view name, const std::optional<T>& number) {
        if (number) {
            value(name, *number);
        } else {
            key(name);
            put(out, "null");
        }
    }
    // A text of the program's own that needs no escaping, such as a time of day.
    void plain(std::string_view name, std::string_view text) {
        key(name);
        put(out, '"');
        put(out, text);
        put(out, '"');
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


} // namespace

namespace {

template <typename Count> std::optional<double> meanOrNull(double sum, Count count) {
    return count == 0 ? std::nullopt : std::optional<double>(sum / static_cast<double>(count));
}

void writeMeasures(JsonWriter& w, const SessionAnalysis& a) {
    w.open("pauseLocations", '{');
    for (std::size_t i = 0; i < pauseLocationCount; ++i) {
        const auto location = static_cast<PauseLocation>(i);
        const LocationCounts& counts = a.pauseLocation(location);
        const std::optional<std::uint32_t> median = medianTicks(counts);
        w.open(pauseLocationName(location), '{');
        w.value("intervals", counts.intervals);
        w.value("medianSeconds", median ? std::optional<double>(secondsOf(*median)) : std::nullopt);
        w.value("pauses", counts.pauses);
        w.value("pauseSeconds", secondsOf(counts.pauseTicks));
        w.value("meanPauseSeconds", meanOrNull(secondsOf(counts.pauseTicks), counts.pauses));
        w.close('}');
    }
    w.close('}');
    const BurstCounts& b = a.productionBursts();
    const auto ends = [&b](BurstEnd end) { return b.ends[static_cast<std::size_t>(end)]; };
    const auto characters = [&b](BurstEnd end) {
        return static_cast<double>(b.characters[static_cast<std::size_t>(end)]);
    };
    w.open("productionBursts", '{');
    w.value("count", b.count);
    for (const BurstEnd end : {BurstEnd::pause, BurstEnd::revision, BurstEnd::other, BurstEnd::end}) {
        w.value(burstEndName(end), ends(end));
    }
    w.value("meanCharacters", meanOrNull(static_cast<double>(burstCharacters(b)), b.count));
    w.value("meanPauseBurstCharacters", meanOrNull(characters(BurstEnd::pause), ends(BurstEnd::pause)));
    w.value("meanRevisionBurstCharacters", meanOrNull(characters(BurstEnd::revision), ends(BurstEnd::revision)));
    w.value("longestCharacters", b.longestCharacters);
    w.close('}');
    const RevisionCounts& r = a.revisions();
    w.open("revisions", '{');
    w.value("deletions", r.deletions);
    w.value("leadingEdgeDeletions", r.leadingEdgeDeletions);
    w.value("insertions", r.insertions);
    w.value("charactersDeleted", r.charactersDeleted);
    w.value("charactersInserted", r.charactersInserted);
    w.close('}');
}

void writeSlices(JsonWriter& w, const SessionAnalysis& a) {
    w.open("slices", '[');
    std::uint64_t number = 0;
    for (const TimeSlice& s : a.slices()) {
        w.open("", '{');
        w.value("slice", ++number);
        w.value("startSeconds", s.startSeconds);
        w.value("endSeconds", s.endSeconds);
        w.value("keystrokes", s.keystrokes);
        w.value("textKeys", s.textKeys);
        w.value("removedCharacters", s.removedCharacters);
        w.value("pauses", s.pauses);
        w.value("pauseSeconds", secondsOf(s.pauseTicks));
        w.value("textLength", s.textLength);
        w.close('}');
    }
    w.close(']');
}

} // namespace

namespace {

// The log's members, after any the caller wrote first.
void writeMembers(JsonWriter& w, const SessionAnalysis& a) {
    OutputBuffer& out = w.out;
    const SessionFigures f = sessionFigures(a);
    w.open("log", '{');
    w.value("creator", cp437ToUtf8(a.creator()));
    w.value("date", dateText(a.header()));
    w.value("start", timeText(a.header().startTicks));
    w.close('}');
    w.value("pauseThresholdSeconds", a.pauseThresholdSeconds());
    w.value("pauseThresholdTicks", a.pauseThresholdTicks());
    w.value("keystrokes", a.keystrokes());
    w.value("comments", a.comments());
    w.value("typingSeconds", f.typingSeconds);
    w.value("activeSeconds", f.activeSeconds);
    w.value("keystrokesPerMinute", f.keystrokesPerMinute);
    w.value("wpmTyped", f.wpmTyped);
    w.value("wpmKept", f.wpmKept);
    w.value("productProcessRatio", f.productProcessRatio);
    w.open("pauses", '{');
    w.value("count", a.pauses());
    w.value("totalSeconds", f.pauseSeconds);
    w.value("longestSeconds", f.longestPauseSeconds);
    w.value("longestAt", timeOrNull(f.longestPauseAt));
    w.close('}');
    w.open("bursts", '{');
    w.value("count", f.bursts);
    w.value("meanKeystrokes", f.meanBurstKeystrokes);
    w.value("longestKeystrokes", a.longestBurst());
    w.close('}');
    w.open("intervals", '{');
    w.value("count", a.intervals());
    w.value("medianSeconds", f.medianIntervalSeconds);
    w.value("p90Seconds", f.p90IntervalSeconds);
    w.value("meanSeconds", f.meanIntervalSeconds);
    w.close('}');
    w.open("keys", '{');
    w.value("text", a.keystrokesOf(KeyClass::text));
    w.value("backspace", a.keystrokesOf(KeyClass::backspace));
    w.value("delete", a.keystrokesOf(KeyClass::deleteKey));
    w.value("navigation", a.keystrokesOf(KeyClass::navigation));
    w.value("other", a.keystrokesOf(KeyClass::other));
    w.value("unknown", a.unknownKeystrokes());
    w.close('}');
    w.value("removedCharacters", a.removedCharacters());
    writeMeasures(w, a);
    w.open("text", '{');
    w.value("characters", f.textCharacters);
    w.value("lines", f.textLines);
    // The content chunk by chunk, in one string, so it is never held twice.
    w.key("content");
    put(out, '"');
    for (const std::string_view chunk : textChunks(a.text())) {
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
    for (const Segment& s : a.segments()) {
        const bool any = s.keystrokes > 0;
        w.open("", '{');
        w.key("comment");
        if (s.comment) {
            put(out, '"');
            putEscaped(out, *s.comment);
            put(out, '"');
        } else {
            put(out, "null");
        }
        w.value("keystrokes", s.keystrokes);
        w.value("textKeys", s.textKeys);
        w.value("typingSeconds", secondsOf(s.typingTicks));
        if (any) {
            w.plain("firstAt", timeText(s.firstTicks));
            w.plain("lastAt", timeText(s.lastTicks));
        } else {
            w.value("firstAt", nullptr);
            w.value("lastAt", nullptr);
        }
        w.close('}');
    }
    w.close(']');
    writeSlices(w, a);
}

} // namespace

void writeJson(OutputBuffer& out, const SessionAnalysis& a) {
    JsonWriter w{out};
    put(out, '{');
    ++w.depth;
    writeMembers(w, a);
    w.close('}');
    put(out, '\n');
}

void writeJsonLine(OutputBuffer& out, const SessionAnalysis& a, const StudyLog& log) {
    JsonWriter w{out, true};
    put(out, '{');
    ++w.depth;
    w.value("file", pathText(log.file));
    writeMembers(w, a);
    w.value("readError", log.readError);
    w.close('}');
    put(out, '\n');
}

void writeTextOnly(OutputBuffer& out, const SessionAnalysis& a) {
    // Chunk by chunk, so the text is never held twice.
    std::string utf8;
    for (const std::string_view chunk : textChunks(a.text())) {
        utf8.clear();
        appendUtf8(utf8, chunk);
        put(out, utf8);
    }
}

namespace {

// The locations that have pauses, with their count and mean, as people read them.
std::string pausePlaces(const SessionAnalysis& a) {
    constexpr std::array<std::string_view, pauseLocationCount> places{
        "within words", "between words", "between sentences", "between paragraphs",
        "before revisions", "before moves", "before other keys"};
    std::string text;
    for (std::size_t i = 0; i < pauseLocationCount; ++i) {
        const LocationCounts& counts = a.pauseLocation(static_cast<PauseLocation>(i));
        if (counts.pauses == 0) {
            continue;
        }
        text += (text.empty() ? "" : "; ") + std::string(places[i]) + " " + std::to_string(counts.pauses) +
                ", mean " + fixedText(secondsOf(counts.pauseTicks) / static_cast<double>(counts.pauses), 2) + " s";
    }
    return text.empty() ? "none" : text;
}

} // namespace

void writeSummary(OutputBuffer& out, const SessionAnalysis& a, std::string_view lineEnd) {
    const SessionFigures f = sessionFigures(a);
    auto line = [&](std::string_view label, const std::string& value) {
        put(out, label);
        // At least one blank, so that a longer label never runs into its value.
        putBlanks(out, label.size() < 14 ? 14 - label.size() : 1);
        put(out, value);
        put(out, lineEnd);
    };
    auto seconds = [](double value) { return fixedText(value, 2) + " s"; };
    auto perMinute = [](const std::optional<double>& value, const char* unit) {
        return value ? fixedText(*value, 1) + " " + unit : std::string("- ") + unit;
    };
    // The terminal shows the creator, never obeys it.
    line("Log", withControlPictures(cp437ToUtf8(a.creator())));
    line("Created", dateText(a.header()) + " at " + timeText(a.header().startTicks));
    line("Entries", std::to_string(a.keystrokes()) + " keystrokes, " + std::to_string(a.comments()) +
                        " comments");
    line("Typing time", seconds(f.typingSeconds) + ", of which " + seconds(f.activeSeconds) +
                            " active");
    line("Speed", perMinute(f.keystrokesPerMinute, "keystrokes/min") + ", " +
                      perMinute(f.wpmTyped, "wpm typed") + ", " + perMinute(f.wpmKept, "wpm kept"));
    std::string pauses = std::to_string(a.pauses()) + " of " + shortestText(a.pauseThresholdSeconds()) +
                         " s or more, " + seconds(f.pauseSeconds) + " in all";
    if (f.longestPauseAt) {
        pauses += ", longest " + seconds(f.longestPauseSeconds) + " at " + timeText(*f.longestPauseAt);
    }
    line("Pauses", pauses);
    line("Bursts", std::to_string(f.bursts) + ", " +
                       (f.meanBurstKeystrokes ? fixedText(*f.meanBurstKeystrokes, 1) : std::string("-")) +
                       " keystrokes on average, longest " + std::to_string(a.longestBurst()));
    line("Intervals",
         f.medianIntervalSeconds
             ? "median " + seconds(*f.medianIntervalSeconds) + ", 90th percentile " +
                   seconds(*f.p90IntervalSeconds) + ", mean " + seconds(*f.meanIntervalSeconds)
             : std::string("none within bursts"));
    line("Keys", std::to_string(a.keystrokesOf(KeyClass::text)) + " text, " + std::to_string(a.keystrokesOf(KeyClass::backspace)) +
                     " backspace, " + std::to_string(a.keystrokesOf(KeyClass::deleteKey)) + " delete, " +
                     std::to_string(a.keystrokesOf(KeyClass::navigation)) + " navigation, " +
                     std::to_string(a.keystrokesOf(KeyClass::other)) + " other (" + std::to_string(a.unknownKeystrokes()) +
                     " unknown)");
    line("Revisions", std::to_string(a.removedCharacters()) + " characters removed");
    line("Pause places", pausePlaces(a));
    const BurstCounts& b = a.productionBursts();
    const auto ends = [&b](BurstEnd end) { return std::to_string(b.ends[static_cast<std::size_t>(end)]); };
    const auto meanCharacters = [](double characters, std::uint64_t count) {
        return count == 0 ? std::string("-") : fixedText(characters / static_cast<double>(count), 1);
    };
    const auto endCharacters = [&b, &meanCharacters](BurstEnd end) {
        return meanCharacters(static_cast<double>(b.characters[static_cast<std::size_t>(end)]),
                              b.ends[static_cast<std::size_t>(end)]);
    };
    line("P/R-bursts", std::to_string(b.count) + ": " + ends(BurstEnd::pause) + " at a pause, " +
                           ends(BurstEnd::revision) + " at a revision, " + ends(BurstEnd::other) +
                           " at another key, " + ends(BurstEnd::end) + " at the end; " +
                           meanCharacters(static_cast<double>(burstCharacters(b)), b.count) + " characters on average, " +
                           endCharacters(BurstEnd::pause) + " before a pause, " +
                           endCharacters(BurstEnd::revision) + " before a revision");
    const RevisionCounts& r = a.revisions();
    line("Deletions", std::to_string(r.deletions) + ", " + std::to_string(r.leadingEdgeDeletions) +
                          " at the leading edge, " + std::to_string(r.charactersDeleted) + " characters");
    line("Insertions", std::to_string(r.insertions) + ", " + std::to_string(r.charactersInserted) + " characters");
    line("Kept", (f.productProcessRatio ? fixedText(*f.productProcessRatio, 3) : std::string("-")) +
                     " of the characters typed (product/process ratio)");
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
        putBlanks(out, keyNameWidth + 8 - name.size() - std::min<std::size_t>(count.size(), 8));
        put(out, count);
        put(out, lineEnd);
    }
}

void startCsvTable(CsvTable& table) {
    if (table.study) {
        table.fileCell = csvPathCell(table.file);
    } else {
        put(*table.out, tableHeader(TableKind::entries));
    }
}

void addCsvRow(CsvTable& table, const LogEntry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *table.out;
    if (table.study) {
        put(out, table.fileCell);
        put(out, ',');
    }
    // 10 million rows take about as long as the JSON of the same log: each field goes from the
    // stack straight into the output buffer, with no allocation and no call to put per field.
    // The longest keystroke row, with numberRoom for each number, fits in rowRoom.
    constexpr std::size_t rowRoom = 256;
    char* const rowStart = room(out, rowRoom);
    char* p = putDecimal(rowStart, ++table.entries);
    const auto putTickAndTime = [&] {
        p = putDecimal(p, entry.tickCount);
        *p++ = ',';
        formatTickTime(entry.tickCount, std::span<char, timeTextWidth>(p, timeTextWidth));
        p += timeTextWidth;
        *p++ = ',';
    };
    if (isComment(entry)) {
        p = putAt(p, ",comment,");
        putTickAndTime();
        out.used += static_cast<std::size_t>(p - rowStart);
        put(out, ",,,,,,,,");
        p = room(out, numberRoom);
        out.used += static_cast<std::size_t>(putDecimal(p, effect.textLength) - p);
        put(out, ',');
        putCsvText(out, entry.commentText);
        put(out, "\r\n");
        return;
    }
    p = putAt(p, ",keystroke,");
    putTickAndTime();
    const CsvTables& tables = csvTables();
    const std::uint16_t word = entry.record.keyWord;
    p = putRoundTrip(p, secondsOf(effect.elapsedTicks));
    *p++ = ',';
    if (effect.interval && *effect.interval < tabledIntervals) {
        std::memcpy(p, &tables.intervals[std::size_t{*effect.interval} * numberRoom], numberRoom);
        p += tables.intervalLength[*effect.interval];
    } else if (effect.interval) {
        p = putRoundTrip(p, secondsOf(*effect.interval));
    }
    *p++ = ',';
    const std::uint32_t columns = tables.wordStart[word];
    std::memcpy(p, &tables.wordColumns[columns], wordColumnsRoom);
    p += tables.wordStart[word + 1u] - columns;
    // The character column ends the word's columns; the text's length comes last.
    p = putDecimal(p, effect.textLength);
    p = putAt(p, ",\r\n");
    out.used += static_cast<std::size_t>(p - rowStart);
}

} // namespace typvue
