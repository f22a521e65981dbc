// The outputs of a study, run in this process: each --sessions cell against the log's own
// JSON, the JSON Lines against the pretty JSON, the tables keyed by their file, and the
// summary's columns.
#include "csv_rows.h"
#include "key_script.h"
#include "log_bytes.h"
#include "platform/platform_io.h"
#include "stats/output_sinks.h"
#include "stats/stats_pipeline.h"
#include "temp_files.h"
#include "writers/path_text.h"
#include "writers/stats_writers.h"
#include "writers/study_writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace typvue;
using namespace support;
using Json = nlohmann::ordered_json;

std::string exampleLog() {
    return readFile(EXAMPLES_DIR "/day1.log");
}

// The JSON's analysis: the segments and the default ten slices.
constexpr AnalysisOptions jsonOptions{.keepSegments = true, .slices = 10};

// `log` analysed as typvue-stats analyses a file, feeding `consumers` on the way.
std::unique_ptr<SessionAnalysis> analysed(std::string_view log, OutputSink* sink = nullptr,
                                          const AnalysisOptions& options = jsonOptions) {
    const std::string path = writeTempFile(log);
    const OpenedFile file = openLogFile(path.c_str());
    EXPECT_GE(file.fd, 0) << path;
    std::vector<char> block(65536);
    auto reader = std::make_unique<LogReader>();
    reader->fd = file.fd;
    reader->block = block;
    auto analysis = std::make_unique<SessionAnalysis>();
    OutputSink* const sinks[] = {sink};
    EXPECT_TRUE(runPipeline(*reader, options, std::span(sinks, sink != nullptr ? 1 : 0), *analysis).started);
    closeLogFile(file.fd);
    std::remove(path.c_str());
    return analysis;
}

// An output buffer on a scratch file, and what was written to it.
struct Captured {
    int fd = scratchFile();
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();
    Captured() { out->fd = fd; }
    ~Captured() { closeFile(fd); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::string text() {
        flush(*out);
        return contentsOf(fd);
    }
};

std::string jsonOf(const SessionAnalysis& analysis) {
    Captured c;
    writeJson(*c.out, analysis);
    return c.text();
}

// Logs whose figures cover the cases: the example; no keystrokes at all, so every mean and
// rate is null, under a creator a spreadsheet would run; one keystroke after a comment; short
// typing with pauses, revisions and moves; and the example cut inside a record, its read
// taken to have failed there.
struct StudyCase {
    std::string name;
    std::string file;
    std::string log;
    bool readError = false;
};

std::vector<StudyCase> studyCases() {
    const std::string example = exampleLog();
    return {
        {"example", "day1.log", example},
        {"noKeystrokes", "=cmd|' /C calc'!A0.log", logHeader(3, 4, 1997, 5000, "=HYPERLINK(\"x\")")},
        {"oneKeystroke", "one,\"key\".log",
         logHeader(1, 1, 1990, 0, "-one") + commentEntry(10, "+c") + keystrokeEntry(12, 0x1E61)},
        {"script", "sub/dir/script.LOG",
         scriptLog("The cat{P44} sat.{BS}{BS}at.\n{P60}Yes{L}{L}o{END}{DEL}!{P50}{HOME}X{ESC}")},
        {"cut", "cut.log", example.substr(0, example.size() - 200 - 3), true},
    };
}

// --sessions' columns as the issue names them, each with the JSON figure of the same
// meaning. readError has none: the study tells it.
enum class Cell { text, formulaText, number, boolean };
struct SessionsColumn {
    std::string name;
    std::string pointer; // into the log's JSON
    Cell cell;
};
const std::vector<SessionsColumn> sessionsColumns{
    {"file", "", Cell::formulaText},
    {"creator", "/log/creator", Cell::formulaText},
    {"date", "/log/date", Cell::text},
    {"start", "/log/start", Cell::text},
    {"keystrokes", "/keystrokes", Cell::number},
    {"comments", "/comments", Cell::number},
    {"typingSeconds", "/typingSeconds", Cell::number},
    {"activeSeconds", "/activeSeconds", Cell::number},
    {"keystrokesPerMinute", "/keystrokesPerMinute", Cell::number},
    {"wpmTyped", "/wpmTyped", Cell::number},
    {"wpmKept", "/wpmKept", Cell::number},
    {"pauses", "/pauses/count", Cell::number},
    {"pauseSeconds", "/pauses/totalSeconds", Cell::number},
    {"longestPauseSeconds", "/pauses/longestSeconds", Cell::number},
    {"bursts", "/bursts/count", Cell::number},
    {"medianIntervalSeconds", "/intervals/medianSeconds", Cell::number},
    {"p90IntervalSeconds", "/intervals/p90Seconds", Cell::number},
    {"textKeys", "/keys/text", Cell::number},
    {"backspaces", "/keys/backspace", Cell::number},
    {"deletes", "/keys/delete", Cell::number},
    {"navigation", "/keys/navigation", Cell::number},
    {"other", "/keys/other", Cell::number},
    {"unknown", "/keys/unknown", Cell::number},
    {"removedCharacters", "/removedCharacters", Cell::number},
    {"characters", "/text/characters", Cell::number},
    {"lines", "/text/lines", Cell::number},
    {"productProcessRatio", "/productProcessRatio", Cell::number},
    {"pBursts", "/productionBursts/pause", Cell::number},
    {"rBursts", "/productionBursts/revision", Cell::number},
    {"deletions", "/revisions/deletions", Cell::number},
    {"leadingEdgeDeletions", "/revisions/leadingEdgeDeletions", Cell::number},
    {"insertions", "/revisions/insertions", Cell::number},
    {"pausesWithinWord", "/pauseLocations/withinWord/pauses", Cell::number},
    {"pausesWord", "/pauseLocations/word/pauses", Cell::number},
    {"pausesSentence", "/pauseLocations/sentence/pauses", Cell::number},
    {"pausesParagraph", "/pauseLocations/paragraph/pauses", Cell::number},
    {"pausesRevision", "/pauseLocations/revision/pauses", Cell::number},
    {"readError", "", Cell::boolean},
    {"pausesNavigation", "/pauseLocations/navigation/pauses", Cell::number},
    {"pausesOther", "/pauseLocations/other/pauses", Cell::number},
    {"pauseSecondsWithinWord", "/pauseLocations/withinWord/pauseSeconds", Cell::number},
    {"pauseSecondsWord", "/pauseLocations/word/pauseSeconds", Cell::number},
    {"pauseSecondsSentence", "/pauseLocations/sentence/pauseSeconds", Cell::number},
    {"pauseSecondsParagraph", "/pauseLocations/paragraph/pauseSeconds", Cell::number},
    {"pauseSecondsRevision", "/pauseLocations/revision/pauseSeconds", Cell::number},
    {"pauseSecondsNavigation", "/pauseLocations/navigation/pauseSeconds", Cell::number},
    {"pauseSecondsOther", "/pauseLocations/other/pauseSeconds", Cell::number},
    {"meanPauseSecondsWithinWord", "/pauseLocations/withinWord/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsWord", "/pauseLocations/word/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsSentence", "/pauseLocations/sentence/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsParagraph", "/pauseLocations/paragraph/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsRevision", "/pauseLocations/revision/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsNavigation", "/pauseLocations/navigation/meanPauseSeconds", Cell::number},
    {"meanPauseSecondsOther", "/pauseLocations/other/meanPauseSeconds", Cell::number},
    {"pausesSentenceEnd", "/pausePlaces/sentenceEnd/pauses", Cell::number},
    {"pausesSentenceGap", "/pausePlaces/sentenceGap/pauses", Cell::number},
    {"pausesSentenceStart", "/pausePlaces/sentenceStart/pauses", Cell::number},
    {"pausesWordEnd", "/pausePlaces/wordEnd/pauses", Cell::number},
    {"pausesWordStart", "/pausePlaces/wordStart/pauses", Cell::number},
    {"meanPBurstCharacters", "/productionBursts/meanPauseBurstCharacters", Cell::number},
    {"meanRBurstCharacters", "/productionBursts/meanRevisionBurstCharacters", Cell::number},
    {"wordsTyped", "/text/wordsTyped", Cell::number},
    {"wordsKept", "/text/wordsKept", Cell::number},
    {"startedAt", "/log/startedAt", Cell::text},
    {"pauseThresholdSeconds", "/pauseThresholdSeconds", Cell::number},
    {"clockResolutionSeconds", "/clock/resolutionSeconds", Cell::number},
    {"version", "/version", Cell::text},
};

// A text as the CSV writes one a spreadsheet would run.
std::string withFormulaGuard(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    return formula ? "'" + text : text;
}

// A figure as the CSV writes it: counts in decimal, other numbers as printf's %.17g, a null
// as nothing.
std::string csvNumber(const Json& figure) {
    if (figure.is_null()) {
        return "";
    }
    if (figure.is_number_unsigned()) {
        return std::to_string(figure.get<std::uint64_t>());
    }
    char text[64];
    (void)std::snprintf(text, sizeof text, "%.17g", figure.get<double>());
    return text;
}

// The list after `opening` in `text`, from "file" up to `last`, its names split at commas and
// blanks.
std::vector<std::string> statedColumns(const std::string& text, std::string_view opening, char last) {
    const std::size_t start = text.find(opening);
    EXPECT_NE(start, std::string::npos) << opening;
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = text.find("file", start);
    const std::size_t end = text.find(last, from);
    std::vector<std::string> names;
    std::string name;
    for (const char c : text.substr(from, end - from)) {
        if (c == ',' || c == ' ' || c == '\n' || c == '`') {
            if (!name.empty()) {
                names.push_back(name);
            }
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty()) {
        names.push_back(name);
    }
    return names;
}

// The header is the list of 67 columns the man page and the README state, in their order.
TEST(StudySessions, TheHeaderHasTheColumnsInTheirOrder) {
    Captured c;
    writeSessionsHeader(*c.out);
    const auto rows = csvRows(c.text());
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string> manPage =
        statedColumns(readFile(EXAMPLES_DIR "/../doc/typvue-stats.1.in"), "in this order, are:", '.');
    const std::vector<std::string> readmeList =
        statedColumns(readFile(EXAMPLES_DIR "/../README.md"), "`file, creator", '`');
    ASSERT_EQ(manPage.size(), 67u);
    EXPECT_EQ(readmeList, manPage);
    EXPECT_EQ(rows[0], manPage);
}

TEST(StudySessions, EveryCellIsTheJsonFigureOfTheSameMeaning) {
    for (const StudyCase& study : studyCases()) {
        SCOPED_TRACE(study.name);
        const auto analysis = analysed(study.log);
        const Json json = Json::parse(jsonOf(*analysis));
        Captured c;
        writeSessionsHeader(*c.out);
        writeSessionsRow(*c.out, *analysis, {study.file, study.readError});
        const auto rows = csvRows(c.text());
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[1].size(), sessionsColumns.size());
        for (std::size_t i = 0; i < sessionsColumns.size(); ++i) {
            const SessionsColumn& column = sessionsColumns[i];
            SCOPED_TRACE(column.name);
            EXPECT_EQ(rows[0][i], column.name);
            const std::string& cell = rows[1][i];
            switch (column.cell) {
            case Cell::formulaText: {
                const std::string text = column.pointer.empty()
                                             ? study.file
                                             : json.at(Json::json_pointer(column.pointer)).get<std::string>();
                EXPECT_EQ(cell, withFormulaGuard(text));
                break;
            }
            case Cell::text:
                EXPECT_EQ(cell, json.at(Json::json_pointer(column.pointer)).get<std::string>());
                break;
            case Cell::number: EXPECT_EQ(cell, csvNumber(json.at(Json::json_pointer(column.pointer)))); break;
            case Cell::boolean: EXPECT_EQ(cell, study.readError ? "true" : "false"); break;
            }
        }
    }
}

TEST(StudySessions, NullsAreEmptyCells) {
    // Without keystrokes the rates, the intervals and the ratio have no value.
    const auto analysis = analysed(logHeader(1, 1, 1990, 0, "x"));
    Captured c;
    writeSessionsRow(*c.out, *analysis, {"empty.log"});
    const auto rows = csvRows(c.text());
    ASSERT_EQ(rows.size(), 1u);
    for (const std::string name :
         {"keystrokesPerMinute", "wpmTyped", "wpmKept", "medianIntervalSeconds", "p90IntervalSeconds",
          "productProcessRatio"}) {
        std::size_t at = 0;
        while (sessionsColumns[at].name != name) {
            ++at;
        }
        EXPECT_EQ(rows[0].at(at), "") << name;
    }
}

// Paths are bytes. UTF-8 stays itself, controls are shown as pictures or \u escapes, and a
// byte that starts no UTF-8 character is \x and its two digits.
struct PathCase {
    std::string path;
    std::string shown; // the JSON string's value
};
const std::vector<PathCase> pathCases{
    {"plain/day1.log", "plain/day1.log"},
    {"a \"quoted\" name.log", "a \"quoted\" name.log"},
    {"back\\slash\\x.LOG", "back\\slash\\x.LOG"},
    {"C:\\Users\\xAB\\uFFFF.log", "C:\\Users\\x5CxAB\\x5CuFFFF.log"},                 // they would read as escapes
    {"ctl\x01\x1F\x7F.log", "ctl\xE2\x90\x81\xE2\x90\x9F\xE2\x90\xA1.log"},               // their pictures
    {"M\xC3\xBCller/\xE2\x82\xAC.log", "M\xC3\xBCller/\xE2\x82\xAC.log"},             // Müller/€
    {"dos\x81\xFF.log", "dos\\x81\\xFF.log"},
    {"cut\xC3", "cut\\xC3"},
    {"overlong\xC0\xAF", "overlong\\xC0\\xAF"},
    {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80"},
    {"csi\x9B\xC2\x9B\xE2\x80\xAE.log", "csi\\x9B\\u009B\\u202E.log"},
    {"=1+2.log", "=1+2.log"},
};

// What pathText's rules say, read backwards: \xHH is a byte, \uHHHH a character (upper-case
// digits); anything else is itself.
std::string pathFromText(std::string_view text) {
    const auto hex = [&](std::size_t at, std::size_t digits) {
        return static_cast<std::uint32_t>(std::stoul(std::string(text.substr(at, digits)), nullptr, 16));
    };
    std::string path;
    const auto upperHex = [&](std::size_t at, std::size_t digits) {
        return at + digits <= text.size() &&
               text.substr(at, digits).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
    };
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 2) == "\\x" && upperHex(at + 2, 2)) {
            path += static_cast<char>(hex(at + 2, 2));
            at += 4;
        } else if (text.substr(at, 2) == "\\u" && upperHex(at + 2, 4)) {
            const std::uint32_t c = hex(at + 2, 4);
            if (c < 0x800) {
                path += static_cast<char>(0xC0 | c >> 6);
            } else {
                path += static_cast<char>(0xE0 | c >> 12);
                path += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            }
            path += static_cast<char>(0x80 | (c & 0x3F));
            at += 6;
        } else {
            path += text[at++];
        }
    }
    return path;
}

// Well-formed UTF-8 by the JSON library's strict account, which refuses what the standard does.
bool wellFormed(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

TEST(PathText, EveryNameComesOutAsValidUtf8InItsOwnDistinctForm) {
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        // Well-formed characters of one to four bytes, at the edges of each length.
        {"a~", "a~"},
        {"\xC2\xA0\xC3\xA9\xDF\xBF", "\xC2\xA0\xC3\xA9\xDF\xBF"},
        {"\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\xE0\xA0\x80\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        // Overlong forms.
        {"\xC0\x80", "\\xC0\\x80"},
        {"\xC1\xBF", "\\xC1\\xBF"},
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
        {"\xF0\x80\x80\xAF", "\\xF0\\x80\\x80\\xAF"},
        {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
        // Surrogates.
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xED\xBF\xBF", "\\xED\\xBF\\xBF"},
        // Past U+10FFFF, and bytes that begin nothing.
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
        {"\xF8\xFE\xFF", "\\xF8\\xFE\\xFF"},
        {"\x80\xBF", "\\x80\\xBF"},
        // Cut: at the end, and before an ASCII byte.
        {"x\xC3", "x\\xC3"},
        {"x\xE2\x82", "x\\xE2\\x82"},
        {"x\xF0\x9F\x98", "x\\xF0\\x9F\\x98"},
        {"\xE2\x82" "a", "\\xE2\\x82a"},
        {"\xF0\x9F\x98\xC3\xA9", "\\xF0\\x9F\\x98\xC3\xA9"},
        // Two names that code page 437 made one.
        {"a\xFF.log", "a\\xFF.log"},
        {"a\xC2\xA0.log", "a\xC2\xA0.log"},
        // C0 controls and DEL as pictures.
        {std::string("\0\x1B\x1F\x7F", 4), "\xE2\x90\x80\xE2\x90\x9B\xE2\x90\x9F\xE2\x90\xA1"},
        // C1 controls as characters and as a lone byte, and the bidirectional controls.
        {"\xC2\x80\xC2\x9B\xC2\x9F\x9B", "\\u0080\\u009B\\u009F\\x9B"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        // Their neighbours are no controls.
        {"\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        // A backslash is itself, unless an escape could be read where it stands.
        {"a\\b\\", "a\\b\\"},
        {"C:\\Users\\x.log\\u\\xab\\x4\\u20", "C:\\Users\\x.log\\u\\xab\\x4\\u20"},
        {"\\\\server\\share", "\\\\server\\share"},
        {"a\\x41\\u202E", "a\\x5Cx41\\x5Cu202E"},
        {"a\\\\x41", "a\\\\x5Cx41"},
        {"a\\x5C", "a\\x5Cx5C"},
        {"a\\\xFF", "a\\\\xFF"},
        {"a\\\xE2\x80\xAE", "a\\\\u202E"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string shown = pathText(c.path);
        EXPECT_EQ(shown, c.shown) << c.shown;
        EXPECT_TRUE(wellFormed(shown)) << c.shown;
        if (c.path.find_first_of(std::string("\0\x01\x1B\x1F\x7F", 5)) == std::string::npos) {
            EXPECT_EQ(pathFromText(shown), c.path) << c.shown;
        }
    }
    // Random names of the bytes that matter: each comes out well-formed and reads back as
    // itself, so no two come out the same.
    const std::string alphabet = "aAxu05C\\\x80\x9B\xA0\xAE\xBF\xC0\xC2\xE2\xED\xF0\xF4\xFF";
    std::uint32_t state = 12345;
    for (int round = 0; round < 5000; ++round) {
        std::string path;
        for (int i = static_cast<int>(state % 13); i > 0; --i) {
            state = state * 1103515245u + 12345u;
            path += alphabet[(state >> 16) % alphabet.size()];
        }
        state = state * 1103515245u + 12345u;
        const std::string shown = pathText(path);
        ASSERT_TRUE(wellFormed(shown)) << shown;
        ASSERT_EQ(pathFromText(shown), path) << shown;
    }
}

TEST(StudyJsonLines, EachLogIsItsJsonOnOneLineBetweenFileAndReadError) {
    const auto analysis = analysed(exampleLog());
    const Json pretty = Json::parse(jsonOf(*analysis));
    for (const PathCase& path : pathCases) {
        for (const bool readError : {false, true}) {
            SCOPED_TRACE(path.path + (readError ? " read error" : ""));
            Captured c;
            writeJsonLine(*c.out, *analysis, {path.path, readError});
            const std::string line = c.text();
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.find('\n'), line.size() - 1);
            EXPECT_EQ(line.find('\r'), std::string::npos);
            Json object = Json::parse(line);
            // The compact layout the JSON library itself writes.
            EXPECT_EQ(line, object.dump() + "\n");
            ASSERT_TRUE(object.is_object());
            EXPECT_EQ(object.begin().key(), "file");
            EXPECT_EQ(object.begin().value(), path.shown);
            EXPECT_EQ((--object.end()).key(), "readError");
            EXPECT_EQ((--object.end()).value(), readError);
            object.erase("file");
            object.erase("readError");
            EXPECT_EQ(object, pretty);
        }
    }
}

TEST(StudyJsonLines, EveryLogKeepsItsOwnFigures) {
    for (const StudyCase& study : studyCases()) {
        SCOPED_TRACE(study.name);
        const auto analysis = analysed(study.log);
        Captured c;
        writeJsonLine(*c.out, *analysis, {study.file, study.readError});
        Json object = Json::parse(c.text());
        EXPECT_EQ(object["file"], study.file);
        object.erase("file");
        object.erase("readError");
        EXPECT_EQ(object, Json::parse(jsonOf(*analysis)));
    }
}

TEST(StudyCsv, APathIsOneCellUnderTheFormulaRule) {
    for (const PathCase& path : pathCases) {
        SCOPED_TRACE(path.path);
        const std::string cell = csvPathCell(path.path);
        const auto rows = csvRows(cell + "\r\n");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], std::vector<std::string>{withFormulaGuard(path.shown)});
    }
}

// The example's tables as the golden files have them, and the options that make each.
struct TableCase {
    TableKind kind;
    std::string golden;
};
const std::vector<TableCase> tableCases{
    {TableKind::entries, "day1.stats.csv"},           {TableKind::pauses, "day1.stats.pauses.csv"},
    {TableKind::bursts, "day1.stats.bursts.csv"},     {TableKind::revisions, "day1.stats.revisions.csv"},
    {TableKind::slices, "day1.stats.slices.csv"},
};

// One log's rows of the table, with `study` set and `file` in the first column.
void writeStudyRows(OutputBuffer& out, TableKind kind, std::string_view log, std::string_view file) {
    const auto sink = makeStudyTableSink({.out = &out, .table = kind, .slices = 10, .study = true, .file = file});
    analysed(log, sink.get(), {});
}

TEST(StudyTables, OneHeaderWithFileFirstThenEachLogsRowsKeyedByItsFile) {
    const std::string example = exampleLog();
    const std::vector<std::string> files{"first.log", "=SUM(A1:A9).log", "with, \"comma\".log", "-flag"};
    for (const TableCase& table : tableCases) {
        SCOPED_TRACE(table.golden);
        const auto golden = csvRows(readFile(EXAMPLES_DIR "/" + table.golden));
        ASSERT_GT(golden.size(), 1u);
        Captured c;
        writeStudyTableHeader(*c.out, table.kind);
        for (const std::string& file : files) {
            writeStudyRows(*c.out, table.kind, example, file);
        }
        const auto rows = csvRows(c.text());
        ASSERT_EQ(rows.size(), 1 + files.size() * (golden.size() - 1));
        std::vector<std::string> header{"file"};
        header.insert(header.end(), golden[0].begin(), golden[0].end());
        EXPECT_EQ(rows[0], header);
        std::size_t at = 1;
        for (const std::string& file : files) {
            for (std::size_t g = 1; g < golden.size(); ++g, ++at) {
                std::vector<std::string> expected{withFormulaGuard(file)};
                expected.insert(expected.end(), golden[g].begin(), golden[g].end());
                ASSERT_EQ(rows[at], expected) << "row " << at;
            }
        }
    }
}

TEST(StudyTables, OutsideAStudyTheTableIsAsBefore) {
    for (const TableCase& table : tableCases) {
        SCOPED_TRACE(table.golden);
        Captured c;
        const auto sink = makeTableSink({.out = c.out.get(), .table = table.kind, .slices = 10, .file = "ignored.log"});
        analysed(exampleLog(), sink.get(), {});
        EXPECT_EQ(c.text(), readFile(EXAMPLES_DIR "/" + table.golden));
    }
}

// The summary's lines as a terminal shows them: one string a character.
std::vector<std::string> shownCharacters(std::string_view utf8) {
    std::vector<std::string> characters;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80 || characters.empty()) {
            characters.emplace_back();
        }
        characters.back() += c;
    }
    return characters;
}

std::vector<std::string> linesOf(const std::string& text, std::string_view lineEnd) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(lineEnd, at);
        EXPECT_NE(end, std::string::npos) << "the last line has no line end";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + lineEnd.size();
    }
    return lines;
}

std::string fixed(double value, int decimals) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A summary line's figures from the log's JSON: keystrokes, typing time, keystrokes per
// minute, pauses, P-bursts, R-bursts, revisions (deletions and insertions) and characters.
struct SummaryFigures {
    std::uint64_t keystrokes = 0;
    double typingSeconds = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pBursts = 0;
    std::uint64_t rBursts = 0;
    std::uint64_t revisions = 0;
    std::uint64_t characters = 0;
};

SummaryFigures summaryFigures(const Json& json) {
    return {json["keystrokes"].get<std::uint64_t>(),
            json["typingSeconds"].get<double>(),
            json["pauses"]["count"].get<std::uint64_t>(),
            json["productionBursts"]["pause"].get<std::uint64_t>(),
            json["productionBursts"]["revision"].get<std::uint64_t>(),
            json["revisions"]["deletions"].get<std::uint64_t>() + json["revisions"]["insertions"].get<std::uint64_t>(),
            json["text"]["characters"].get<std::uint64_t>()};
}

std::vector<std::string> summaryCells(const SummaryFigures& f) {
    return {std::to_string(f.keystrokes),
            fixed(f.typingSeconds, 2) + " s",
            f.typingSeconds > 0 ? fixed(static_cast<double>(f.keystrokes) * 60 / f.typingSeconds, 1) : "-",
            std::to_string(f.pauses),
            std::to_string(f.pBursts),
            std::to_string(f.rBursts),
            std::to_string(f.revisions),
            std::to_string(f.characters)};
}

TEST(StudySummary, OneAlignedLineALogThenTheTotals) {
    std::vector<StudyCase> cases = studyCases();
    cases.push_back({"controls", "ctl\x1B[2J\xC3\xA9\xFF.log", scriptLog("ab{P50}c"), false});
    const std::vector<std::string> shownFiles{
        "day1.log", "=cmd|' /C calc'!A0.log", "one,\"key\".log", "sub/dir/script.LOG", "cut.log",
        "ctl\xE2\x90\x9B[2J\xC3\xA9\\xFF.log"}; // ␛ for Esc, and 0xFF as its digits
    std::vector<StudySummaryRow> rows;
    std::vector<std::vector<std::string>> expectedCells;
    SummaryFigures total;
    for (const StudyCase& study : cases) {
        const auto analysis = analysed(study.log);
        rows.push_back(studySummaryRow(*analysis, {study.file, study.readError}));
        const SummaryFigures f = summaryFigures(Json::parse(jsonOf(*analysis)));
        expectedCells.push_back(summaryCells(f));
        total.keystrokes += f.keystrokes;
        total.typingSeconds += f.typingSeconds;
        total.pauses += f.pauses;
        total.pBursts += f.pBursts;
        total.rBursts += f.rBursts;
        total.revisions += f.revisions;
        total.characters += f.characters;
    }
    expectedCells.push_back(summaryCells(total));
    for (const std::string_view lineEnd : {"\n", "\r\n"}) {
        Captured c;
        writeStudySummary(*c.out, rows, lineEnd);
        const std::vector<std::string> lines = linesOf(c.text(), lineEnd);
        ASSERT_EQ(lines.size(), cases.size() + 2);
        // Each column's figures end where its title ends.
        const std::vector<std::string> titles{"Keystrokes", "Typing time", "Keystrokes/min", "Pauses",
                                              "P-bursts",   "R-bursts",    "Revisions",      "Characters"};
        std::vector<std::size_t> ends;
        for (const std::string& title : titles) {
            const std::size_t at = lines[0].find(title);
            ASSERT_NE(at, std::string::npos) << title;
            ends.push_back(at + title.size()); // the title line is ASCII
        }
        EXPECT_EQ(lines[0].substr(0, 4), "File");
        for (std::size_t i = 1; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            const std::vector<std::string> shown = shownCharacters(lines[i]);
            ASSERT_GE(shown.size(), ends.back());
            for (std::size_t column = 0; column < ends.size(); ++column) {
                // The first figure's cell runs from the line's start, the file's name in it.
                std::string cell;
                for (std::size_t k = column == 0 ? 0 : ends[column - 1]; k < ends[column]; ++k) {
                    cell += shown[k];
                }
                const std::string& expected = expectedCells[i - 1][column];
                ASSERT_GE(cell.size(), expected.size() + 2) << titles[column];
                EXPECT_EQ(cell.substr(cell.size() - expected.size()), expected) << titles[column];
                // Two blanks at least before each figure.
                EXPECT_EQ(cell.substr(cell.size() - expected.size() - 2, 2), "  ") << titles[column];
                if (column > 0) {
                    EXPECT_EQ(cell.find_first_not_of(' '), cell.size() - expected.size()) << titles[column];
                }
            }
            std::string rest;
            for (std::size_t k = ends.back(); k < shown.size(); ++k) {
                rest += shown[k];
            }
            if (i <= cases.size()) {
                std::string name;
                for (const std::string& character : shown) {
                    name += character;
                }
                EXPECT_EQ(name.rfind(shownFiles[i - 1], 0), 0u);
                EXPECT_EQ(rest, cases[i - 1].readError ? "  read error" : "");
            } else {
                EXPECT_EQ(lines[i].rfind("Total", 0), 0u);
                EXPECT_NE(lines[i].find("6 logs"), std::string::npos);
                EXPECT_EQ(rest, "  1 read error");
            }
        }
        // Up to the last column every line is as wide as the titles.
        EXPECT_EQ(lines[0].size(), ends.back());
    }
}

// A name longer than the file column's cap of 60 characters overflows its own line: every
// other line is as it is without it, and the long line keeps its figures, two blanks after it.
TEST(StudySummary, ALongNameOverflowsItsOwnLineOnly) {
    const auto analysis = analysed(exampleLog());
    const std::string longName = "long/" + std::string(4092, 'n') + ".log";
    const std::string atCap(60, 'c');
    std::vector<StudySummaryRow> shortRows;
    for (const char* file : {"a.log", "b/c.log"}) {
        shortRows.push_back(studySummaryRow(*analysis, {file, false}));
    }
    Captured without;
    writeStudySummary(*without.out, shortRows, "\n");
    std::vector<StudySummaryRow> rows = shortRows;
    rows.insert(rows.begin() + 1, studySummaryRow(*analysis, {longName, false}));
    Captured with;
    writeStudySummary(*with.out, rows, "\n");
    const std::vector<std::string> before = linesOf(without.text(), "\n");
    const std::vector<std::string> after = linesOf(with.text(), "\n");
    ASSERT_EQ(after.size(), before.size() + 1);
    // The column is as wide as the longest name up to the cap, whatever the name past it.
    std::vector<StudySummaryRow> capped = shortRows;
    capped.push_back(studySummaryRow(*analysis, {atCap, false}));
    Captured atTheCap;
    writeStudySummary(*atTheCap.out, capped, "\n");
    const std::vector<std::string> cappedLines = linesOf(atTheCap.text(), "\n");
    EXPECT_EQ(after[0], cappedLines[0]) << "the title line";
    EXPECT_EQ(after[1], cappedLines[1]) << "a.log's line";
    EXPECT_EQ(after[3], cappedLines[2]) << "b/c.log's line";
    EXPECT_EQ(cappedLines[3].rfind(atCap + "  ", 0), 0u);
    // The long line: the name, then the figures as the others have them after the column.
    const std::string figures = cappedLines[1].substr(60);
    EXPECT_EQ(after[2], longName + figures);
    EXPECT_EQ(after.back(), cappedLines.back()) << "the total, of three logs each";
}

} // namespace
