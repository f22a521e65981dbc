#include "writers/stats_writers.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "writers/path_text.h"
#include "writers/control_pictures.h"
#include "writers/csv_cells.h"
#include "writers/figure_table.h"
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

std::string_view trimmedName(KeyTable keys, std::uint16_t key) {
    const std::string_view name = keyNameIn(keys, key);
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

std::string_view trimmedName(std::uint16_t keyWord) {
    return trimmedName(KeyTable::keystrokeWords, keyWord);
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
                // The Typtra key table's characters are code page 437.
                std::string character;
                appendUtf8(character, cp437Characters(), static_cast<unsigned char>(c));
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
            t.intervalLength[ticks] = static_cast<std::uint8_t>(putRoundTrip(at, secondsOf(tickClock, ticks)) - at);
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
struct EscapedBytes;

struct JsonWriter {
    OutputBuffer& out;
    bool compact = false;
    int depth = 0;
    bool first = true;
    const EscapedBytes* escaped = nullptr; // the log's text bytes in JSON strings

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

// Every byte of the log's text as the JSON library writes its character inside a string, so a
// text as long as the log can be escaped byte by byte rather than copied whole into a JSON
// value.
struct EscapedBytes {
    std::array<std::string, 256> forms;
    std::array<bool, 256> plain{}; // the byte stands for itself
};

EscapedBytes escapedBytesOf(const CharacterTable& characters) {
    EscapedBytes t;
    std::string utf8;
    for (std::size_t byte = 0; byte < t.forms.size(); ++byte) {
        utf8.clear();
        appendUtf8(utf8, characters, static_cast<unsigned char>(byte));
        const std::string dumped = Json(utf8).dump();
        t.forms[byte] = dumped.substr(1, dumped.size() - 2);
        t.plain[byte] = t.forms[byte] == std::string(1, static_cast<char>(byte));
    }
    return t;
}

// Code page 437's are made once; a table that grows as its log is read, at the log's end.
const EscapedBytes& escapedBytes(const CharacterTable& characters, std::optional<EscapedBytes>& own) {
    if (&characters == &cp437Characters()) {
        static const EscapedBytes cp437 = escapedBytesOf(characters);
        return cp437;
    }
    return own.emplace(escapedBytesOf(characters));
}

// The log's bytes as the inside of a JSON string; plain bytes go over in runs.
void putEscaped(OutputBuffer& out, const EscapedBytes& table, std::string_view bytes) {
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

void writeFigure(JsonWriter& w, std::string_view name, const FigureValue& v, const SessionAnalysis& a) {
    switch (v.kind) {
    case FigureValue::Kind::none: w.value(name, std::optional<double>()); return;
    case FigureValue::Kind::count: w.value(name, v.count); return;
    case FigureValue::Kind::number: w.value(name, v.number); return;
    case FigureValue::Kind::time: w.plain(name, v.text); return;
    case FigureValue::Kind::text: w.value(name, Json(v.text)); return;
    case FigureValue::Kind::counts:
        w.open(name, '{');
        for (const auto& [counted, number] : v.counts) {
            // Names the log gave, so escaped, unlike the program's own.
            w.key("");
            put(w.out, Json(counted).dump(-1, ' ', false, Json::error_handler_t::replace));
            put(w.out, w.compact ? ":" : ": ");
            char* at = room(w.out, numberRoom);
            w.out.used += static_cast<std::size_t>(putDecimal(at, number) - at);
        }
        w.close('}');
        return;
    case FigureValue::Kind::absent: return;
    case FigureValue::Kind::finalText:
        // Chunk by chunk, in one string, so it is never held twice.
        w.key(name);
        put(w.out, '"');
        for (const std::string_view chunk : textChunks(a.text())) {
            putEscaped(w.out, *w.escaped, chunk);
        }
        put(w.out, '"');
        return;
    }
}

void writeSlices(JsonWriter& w, const SessionAnalysis& a) {
    w.open("slices", '[');
    std::uint64_t number = 0;
    for (const TimeSlice& s : a.slices()) {
        w.open("", '{');
        w.value("slice", ++number);
        w.value("startSeconds", s.startSeconds);
        w.value("endSeconds", s.endSeconds);
        w.value("keystrokes", s.counts.keystrokes);
        w.value("textKeys", s.counts.textKeys);
        w.value("removedCharacters", s.counts.removedCharacters);
        w.value("pauses", s.counts.pauses);
        w.value("pauseSeconds", a.seconds(s.counts.pauseTicks));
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
    const FigureInput input{a, f};
    // The objects open around the figure written last.
    std::vector<std::string_view> open;
    for (const Figure& figure : figureTable()) {
        const FigureValue value = figure.of(input);
        if (value.kind == FigureValue::Kind::absent) {
            continue;
        }
        std::string_view path = figure.path;
        std::size_t depth = 0;
        for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
            const std::string_view object = path.substr(0, dot);
            if (depth < open.size() && open[depth] != object) {
                for (; open.size() > depth; open.pop_back()) {
                    w.close('}');
                }
            }
            if (depth == open.size()) {
                w.open(object, '{');
                open.push_back(object);
            }
            ++depth;
            path.remove_prefix(dot + 1);
        }
        for (; open.size() > depth; open.pop_back()) {
            w.close('}');
        }
        writeFigure(w, path, value, a);
    }
    for (; !open.empty(); open.pop_back()) {
        w.close('}');
    }
    w.open("keyCounts", '[');
    for (const KeyCount& k : rankedKeys(a)) {
        w.open("", '{');
        // A virtual key has no keystroke word.
        if (a.keyTable() == KeyTable::keystrokeWords) {
            w.value("keyWord", k.keyWord);
        } else {
            w.value("keyWord", nullptr);
        }
        w.value("key", trimmedName(a.keyTable(), k.keyWord));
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
            putEscaped(out, *w.escaped, *s.comment);
            put(out, '"');
        } else {
            put(out, "null");
        }
        w.value("keystrokes", s.keystrokes);
        w.value("textKeys", s.textKeys);
        w.value("typingSeconds", a.seconds(s.typingTicks));
        if (any) {
            w.plain("firstAt", a.timeOfDay(s.firstTicks));
            w.plain("lastAt", a.timeOfDay(s.lastTicks));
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

void writeJson(OutputBuffer& out, const SessionAnalysis& a, bool oneLine) {
    std::optional<EscapedBytes> escaped;
    JsonWriter w{out, oneLine};
    w.escaped = &escapedBytes(a.characters(), escaped);
    put(out, '{');
    ++w.depth;
    writeMembers(w, a);
    w.close('}');
    put(out, '\n');
}

void writeJsonLine(OutputBuffer& out, const SessionAnalysis& a, const StudyLog& log) {
    std::optional<EscapedBytes> escaped;
    JsonWriter w{out, true};
    w.escaped = &escapedBytes(a.characters(), escaped);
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
        appendUtf8(utf8, a.characters(), chunk);
        put(out, utf8);
    }
}

namespace {

// The locations that have pauses as a small table, count, mean and median, each followed by
// its places that have pauses where it has more than one.
constexpr std::size_t placeNameWidth = 34;

std::string placesCells(const FigureInput& input, const std::string& path) {
    const auto seconds = [&input, &path](std::string_view name) {
        const FigureValue v = figureValue(path + std::string(name), input);
        return v.kind == FigureValue::Kind::none ? std::string("-") : fixedText(v.number, 2) + " s";
    };
    std::string cells = std::to_string(figureValue(path + "pauses", input).count);
    std::string mean = seconds("meanPauseSeconds");
    std::string median = seconds("pauseMedianSeconds");
    const auto right = [](const std::string& text, std::size_t width) {
        return std::string(text.size() < width ? width - text.size() : 1, ' ') + text;
    };
    return right(cells, 8) + right(mean, 10) + right(median, 10);
}

void putPausePlaces(OutputBuffer& out, const FigureInput& input, std::string_view lineEnd) {
    const auto row = [&out, lineEnd](std::string name, const std::string& cells) {
        name.resize(std::max(name.size() + 1, placeNameWidth), ' ');
        put(out, name);
        put(out, cells);
        put(out, lineEnd);
    };
    bool any = false;
    for (const PauseLocationNames& names : pauseLocationNames()) {
        const std::string path = "pauseLocations." + std::string(names.name) + ".";
        if (figureValue(path + "pauses", input).count == 0) {
            continue;
        }
        if (!any) {
            row("Pause places", "  pauses      mean    median");
            any = true;
        }
        row("  " + std::string(names.people), placesCells(input, path));
        std::vector<const PausePlaceNames*> places;
        for (const PausePlaceNames& place : pausePlaceNames()) {
            if (locationOf(place.place) == names.location) {
                places.push_back(&place);
            }
        }
        for (const PausePlaceNames* place : places) {
            const std::string placePath = "pausePlaces." + std::string(place->name) + ".";
            if (places.size() > 1 && figureValue(placePath + "pauses", input).count > 0) {
                row("    " + std::string(place->people), placesCells(input, placePath));
            }
        }
    }
    if (!any) {
        put(out, "Pause places  none");
        put(out, lineEnd);
    }
}

} // namespace

namespace {

// The summary, or with `pausesOnly` only its lines that hang on the pause threshold.
void putSummary(OutputBuffer& out, const SessionAnalysis& a, std::string_view lineEnd, bool pausesOnly) {
    const SessionFigures f = sessionFigures(a);
    const FigureInput input{a, f};
    auto line = [&](std::string_view label, const std::string& value) {
        put(out, label);
        // At least one blank, so that a longer label never runs into its value.
        putBlanks(out, label.size() < 14 ? 14 - label.size() : 1);
        put(out, value);
        put(out, lineEnd);
    };
    const auto value = [&input](std::string_view path) { return figureValue(path, input); };
    const auto count = [&value](std::string_view path) { return std::to_string(value(path).count); };
    // A figure with `decimals` digits, a dash for none.
    const auto fixed = [&value](std::string_view path, int decimals) {
        const FigureValue v = value(path);
        return v.kind == FigureValue::Kind::none ? std::string("-") : fixedText(v.number, decimals);
    };
    const auto seconds = [&fixed](std::string_view path) { return fixed(path, 2) + " s"; };
    const auto perMinute = [&fixed](std::string_view path, const char* unit) {
        return fixed(path, 1) + " " + unit;
    };
    const auto time = [&value](std::string_view path) { return value(path).text; };
    // What only a logger that follows the document tells.
    const bool follows = value("unloggedMoves").kind != FigureValue::Kind::absent;
    if (!pausesOnly) {
        // The terminal shows the creator, never obeys it.
        line("Log", withControlPictures(value("log.creator").text));
        line("Created", value("log.date").text + " at " + time("log.start"));
        if (follows) {
            line("Participant", withControlPictures(value("log.participant").text) + ", text language " +
                                    withControlPictures(value("log.language").text));
        }
        line("Entries", count("keystrokes") + " keystrokes, " + count("comments") + " comments");
        line("Typing time", seconds("typingSeconds") + ", of which " + seconds("activeSeconds") + " active");
        line("Speed", perMinute("keystrokesPerMinute", "keystrokes/min") + ", " + perMinute("wpmTyped", "wpm typed") +
                          ", " + perMinute("wpmKept", "wpm kept"));
    }
    std::string pauses = count("pauses.count") + " of " + shortestText(value("pauseThresholdSeconds").number) +
                         " s or more, " + seconds("pauses.totalSeconds") + " in all";
    if (value("pauses.longestAt").kind != FigureValue::Kind::none) {
        pauses += ", longest " + seconds("pauses.longestSeconds") + " at " + time("pauses.longestAt");
    }
    line("Pauses", pauses);
    line("Stretches", count("bursts.count") + " between pauses, " + fixed("bursts.meanKeystrokes", 1) +
                          " keystrokes on average, longest " + count("bursts.longestKeystrokes"));
    line("Intervals", value("intervals.medianSeconds").kind != FigureValue::Kind::none
                          ? "median " + seconds("intervals.medianSeconds") + ", 90th percentile " +
                                seconds("intervals.p90Seconds") + ", mean " + seconds("intervals.meanSeconds")
                          : std::string("none below the threshold"));
    if (!pausesOnly) {
        std::string classes;
        for (std::size_t i = 0; i < keyClassCount; ++i) {
            const std::string_view name = keyClassName(static_cast<KeyClass>(i));
            classes += (i == 0 ? "" : ", ") + count("keys." + std::string(name)) + " " + std::string(name);
        }
        line("Keys", classes + " (" + count("keys.unknown") + " unknown)");
        line("Revisions", count("removedCharacters") + " characters removed");
        if (follows) {
            std::string ignored;
            for (const auto& [type, number] : value("ignoredEvents").counts) {
                ignored += (ignored.empty() ? "; ignored: " : ", ") + withControlPictures(type) + " " + std::to_string(number);
            }
            line("Logger", count("unloggedMoves") + " cursor moves no key made, " + count("lengthMismatches") +
                               " lengths or positions the text disagrees with, " + count("clockBackwards") +
                               " times that ran backwards, " + count("pastes") + " pastes of " +
                               count("pastedCharacters") + " characters" + ignored);
        }
    }
    putPausePlaces(out, input, lineEnd);
    line("P/R-bursts", count("productionBursts.count") + ": " + count("productionBursts.pause") + " at a pause, " +
                           count("productionBursts.revision") + " at a revision, " + count("productionBursts.other") +
                           " at another key, " + count("productionBursts.end") + " at the end; " +
                           fixed("productionBursts.meanCharacters", 1) + " characters on average, " +
                           fixed("productionBursts.meanPauseBurstCharacters", 1) + " before a pause, " +
                           fixed("productionBursts.meanRevisionBurstCharacters", 1) + " before a revision");
    if (!pausesOnly) {
        line("Deletions", count("revisions.deletions") + ", " + count("revisions.leadingEdgeDeletions") +
                              " at the leading edge, " + count("revisions.charactersDeleted") + " characters");
        line("Insertions", count("revisions.insertions") + ", " + count("revisions.charactersInserted") + " characters");
        line("Kept", fixed("productProcessRatio", 3) + " of the characters typed (product/process ratio)");
        line("Text", count("text.characters") + " characters on " + count("text.lines") + " lines");
        put(out, lineEnd);
        put(out, "Most used keys");
        put(out, lineEnd);
        const std::vector<KeyCount> keys = rankedKeys(a);
        for (std::size_t i = 0; i < keys.size() && i < 10; ++i) {
            const std::string_view name = trimmedName(a.keyTable(), keys[i].keyWord);
            const std::string times = std::to_string(keys[i].count);
            put(out, "  ");
            put(out, name);
            putBlanks(out, keyNameWidth + 8 - name.size() - std::min<std::size_t>(times.size(), 8));
            put(out, times);
            put(out, lineEnd);
        }
    }
}

} // namespace

void writeSummary(OutputBuffer& out, const SessionAnalysis& a, std::string_view lineEnd) {
    putSummary(out, a, lineEnd, false);
}

void writeSummaryPauses(OutputBuffer& out, const SessionAnalysis& a, std::string_view lineEnd) {
    put(out, lineEnd);
    putSummary(out, a, lineEnd, true);
}

void startCsvTable(CsvTable& table, const SessionAnalysis& analysis) {
    table.analysis = &analysis;
    table.tickIntervals = analysis.clock().unitsPerSecond == tickClock.unitsPerSecond;
    if (table.study) {
        table.fileCell = csvPathCell(table.file);
    } else if (!table.laterThreshold) {
        put(*table.out, table.threshold.empty() ? "" : thresholdColumn);
        put(*table.out, tableHeader(TableKind::entries));
    }
}

namespace {

// The rest of a keystroke's row for a log whose keys are virtual keys: no keystroke word, scan
// code or ASCII value; the character is what the key typed, all of it for a paste.
[[gnu::noinline]] void addVirtualKeyRow(CsvTable& table, const Entry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *table.out;
    const SessionAnalysis& a = *table.analysis;
    putCsvNumber(out, a.seconds(effect.elapsedTicks));
    put(out, ',');
    if (effect.interval) {
        putCsvNumber(out, a.seconds(*effect.interval));
    }
    put(out, ",,");
    putCsvText(out, a.characters(), std::string(trimmedName(a.keyTable(), entry.key)));
    put(out, ",,,");
    put(out, keyClassName(effect.action.keyClass));
    put(out, ',');
    if (effect.action.keyClass == KeyClass::text) {
        const std::string_view typed = entry.typesText ? entry.text : std::string_view(&entry.action.character, 1);
        if (typed != "\n" && typed != "\t") {
            putCsvText(out, a.characters(), typed);
        }
    }
    put(out, ',');
    putCsvCount(out, effect.textLength);
    put(out, ",,");
    if (effect.location) {
        put(out, pauseLocationName(*effect.location));
        put(out, ',');
        put(out, pausePlaceName(effect.place));
        put(out, ',');
    } else {
        put(out, ",,");
    }
    putCsvCount(out, effect.cursorBefore);
    put(out, "\r\n");
}

} // namespace

void addCsvRow(CsvTable& table, const Entry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *table.out;
    if (table.study) {
        put(out, table.fileCell);
        put(out, ',');
    }
    if (!table.threshold.empty()) {
        put(out, table.threshold);
        put(out, ',');
    }
    // 10 million rows take about as long as the JSON of the same log: each field goes from the
    // stack straight into the output buffer, with no allocation and no call to put per field.
    // The longest keystroke row, with numberRoom for each number, fits in rowRoom.
    constexpr std::size_t rowRoom = 320;
    char* const rowStart = room(out, rowRoom);
    char* p = putDecimal(rowStart, ++table.entries);
    const auto putTickAndTime = [&] {
        p = putDecimal(p, entry.tickCount);
        *p++ = ',';
        table.analysis->formatTimeOfDay(entry.tickCount, std::span<char, timeTextWidth>(p, timeTextWidth));
        p += timeTextWidth;
        *p++ = ',';
    };
    if (entry.kind == EntryKind::placed) [[unlikely]] {
        // Text the logger put in without keys: its text is the row's character.
        p = putAt(p, ",placed,");
        putTickAndTime();
        out.used += static_cast<std::size_t>(p - rowStart);
        put(out, ",,,,,,,");
        putCsvText(out, table.analysis->characters(), entry.text);
        put(out, ',');
        putCsvCount(out, effect.textLength);
        put(out, ",,,,");
        putCsvCount(out, effect.cursorBefore);
        put(out, "\r\n");
        return;
    }
    if ((entry.kind == EntryKind::comment)) {
        p = putAt(p, ",comment,");
        putTickAndTime();
        out.used += static_cast<std::size_t>(p - rowStart);
        put(out, ",,,,,,,,");
        p = room(out, numberRoom);
        out.used += static_cast<std::size_t>(putDecimal(p, effect.textLength) - p);
        put(out, ',');
        putCsvText(out, table.analysis->characters(), entry.text);
        // No interval, so no location or place, and no keystroke to stand before.
        put(out, ",,,\r\n");
        return;
    }
    p = putAt(p, ",keystroke,");
    putTickAndTime();
    if (table.analysis->keyTable() != KeyTable::keystrokeWords) [[unlikely]] {
        out.used += static_cast<std::size_t>(p - rowStart);
        return addVirtualKeyRow(table, entry, effect);
    }
    const CsvTables& tables = csvTables();
    const std::uint16_t word = entry.key;
    p = putRoundTrip(p, table.analysis->seconds(effect.elapsedTicks));
    *p++ = ',';
    if (effect.interval && *effect.interval < tabledIntervals && table.tickIntervals) {
        std::memcpy(p, &tables.intervals[std::size_t{*effect.interval} * numberRoom], numberRoom);
        p += tables.intervalLength[*effect.interval];
    } else if (effect.interval) {
        p = putRoundTrip(p, table.analysis->seconds(*effect.interval));
    }
    *p++ = ',';
    const std::uint32_t columns = tables.wordStart[word];
    std::memcpy(p, &tables.wordColumns[columns], wordColumnsRoom);
    p += tables.wordStart[word + 1u] - columns;
    // The character column ends the word's columns; the text's length comes last.
    p = putDecimal(p, effect.textLength);
    // An empty comment, then the interval's location and place and the cursor before the key.
    p = putAt(p, ",,");
    if (effect.location) {
        p = putAt(p, pauseLocationName(*effect.location));
        *p++ = ',';
        p = putAt(p, pausePlaceName(effect.place));
        *p++ = ',';
    } else {
        p = putAt(p, ",,");
    }
    p = putDecimal(p, effect.cursorBefore);
    p = putAt(p, "\r\n");
    out.used += static_cast<std::size_t>(p - rowStart);
}

} // namespace typvue
