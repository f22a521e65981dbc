/*
 * Turns analysed logs into a study's CSV rows and its aligned text summary. The CSV functions
 * write straight to the output, a header and its rows separately, so both must agree on which
 * columns are present and in what order. The summary takes two passes instead: each log is first
 * reduced to a small row of numbers, and only when all rows are in can the column widths be
 * measured and the lines padded. Figures are looked up in the shared figure table, by list for the
 * sessions table and by path for the summary.
 */
#include "writers/study_writers.h"

#include "clock/clock_text.h"
#include "writers/csv_cells.h"
#include "writers/figure_table.h"
#include "writers/number_text.h"
#include "writers/path_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace typvue {

std::string csvPathCell(std::string_view path) {
    return csvUtf8Cell(pathText(path));
}

std::string thresholdCell(double seconds) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice and the
    // error code needs no check.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), seconds).ptr;
    return {text.data(), end};
}

void writeSessionsHeader(OutputBuffer& out, bool thresholds) {
    put(out, "file");
    if (thresholds) {
        put(out, ",pauseThresholdSeconds");
    }
    // The read error is no entry of the figure list, so it is slipped in before the first figure
    // whose columnAt exceeds readErrorColumnAt, or put last when there is none. writeSessionsRow
    // repeats this test, and changing only one of them would shift cells under the wrong titles.
    bool readErrorPut = false;
    for (const Figure* figure : sessionsFigures()) {
        if (!readErrorPut && figure->columnAt > readErrorColumnAt) {
            put(out, ",readError");
            readErrorPut = true;
        }
        put(out, ',');
        put(out, figure->column);
    }
    put(out, readErrorPut ? "\r\n" : ",readError\r\n");
}

void writeSessionsRow(OutputBuffer& out, const SessionAnalysis& a, const StudyLog& log) {
    const SessionFigures f = sessionFigures(a);
    const FigureInput input{a, f};
    put(out, csvPathCell(log.file));
    // The row goes by the threshold's text, the header by its flag: a caller that sets one must
    // set the other, or the columns no longer line up.
    if (!log.threshold.empty()) {
        put(out, ',');
        put(out, log.threshold);
    }
    const std::string_view readError = log.readError ? ",true" : ",false";
    bool readErrorPut = false;
    for (const Figure* figure : sessionsFigures()) {
        if (!readErrorPut && figure->columnAt > readErrorColumnAt) {
            put(out, readError);
            readErrorPut = true;
        }
        put(out, ',');
        putCsvFigure(out, figure->of(input));
    }
    if (!readErrorPut) {
        put(out, readError);
    }
    put(out, "\r\n");
}

void writeStudyTableHeader(OutputBuffer& out, TableKind kind, bool thresholds) {
    put(out, "file,");
    // No comma is put here, as thresholdColumn brings its own.
    if (thresholds) {
        put(out, thresholdColumn);
    }
    put(out, tableHeader(kind));
}

StudySummaryRow studySummaryRow(const SessionAnalysis& a, const StudyLog& log) {
    const SessionFigures f = sessionFigures(a);
    const FigureInput input{a, f};
    const auto count = [&input](std::string_view path) { return figureValue(path, input).count; };
    StudySummaryRow row;
    // Copied because log.file is only a view, while the row is kept until the summary is written.
    row.file = std::string(log.file);
    row.keystrokes = count("keystrokes");
    row.typingSeconds = figureValue("typingSeconds", input).number;
    row.pauses = count("pauses.count");
    row.pBursts = count("productionBursts.pause");
    row.rBursts = count("productionBursts.revision");
    // Deletions and insertions are counted apart in the figure table; the summary shows their sum.
    row.revisions = count("revisions.deletions") + count("revisions.insertions");
    row.characters = count("text.characters");
    row.readError = log.readError;
    return row;
}

namespace {

constexpr std::size_t summaryColumns = 9;
// The widest the file column is made, in characters.
constexpr std::size_t summaryFileWidth = 60;
using SummaryLine = std::array<std::string, summaryColumns>;

constexpr std::array<std::string_view, summaryColumns> summaryTitles{
    "File", "Keystrokes", "Typing time", "Keystrokes/min", "Pauses", "P-bursts", "R-bursts", "Revisions", "Characters"};

// The columns a terminal gives the text: one a character. Its bytes are UTF-8 by now.
std::size_t shownWidth(std::string_view utf8) {
    // Counts every byte but UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, two bytes but one
    // column.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80; }));
}

// Serves the logs and the total alike, so the total's rate comes from the summed figures and is no
// mean of the logs' rates: 100 keystrokes in 60 s and 100 in 300 s give 200 in 6 minutes, 33.3.
SummaryLine summaryLine(std::string file, std::uint64_t keystrokes, double typingSeconds, std::uint64_t pauses,
                        std::uint64_t pBursts, std::uint64_t rBursts, std::uint64_t revisions,
                        std::uint64_t characters) {
    // Over the typing time, as the log's own summary has it; none without typing time.
    const std::string perMinute =
        typingSeconds > 0 ? fixedText(static_cast<double>(keystrokes) / (typingSeconds / 60.0), 1) : "-";
    return {std::move(file),           std::to_string(keystrokes),
            fixedText(typingSeconds, 2) + " s", perMinute,
            std::to_string(pauses),    std::to_string(pBursts),
            std::to_string(rBursts),   std::to_string(revisions),
            std::to_string(characters)};
}

} // namespace

void writeStudySummary(OutputBuffer& out, const std::vector<StudySummaryRow>& rows, std::string_view lineEnd) {
    std::vector<SummaryLine> lines;
    // Runs parallel to `lines`, title and total included, so each line added needs its entry here.
    std::vector<bool> marked; // the line's read failed
    lines.reserve(rows.size() + 2);
    lines.emplace_back();
    std::copy(summaryTitles.begin(), summaryTitles.end(), lines.back().begin());
    marked.push_back(false);
    StudySummaryRow total;
    std::uint64_t readErrors = 0;
    for (const StudySummaryRow& row : rows) {
        // The terminal shows a file name, never obeys it.
        lines.push_back(summaryLine(pathText(row.file), row.keystrokes, row.typingSeconds,
                                    row.pauses, row.pBursts, row.rBursts, row.revisions, row.characters));
        marked.push_back(row.readError);
        total.keystrokes += row.keystrokes;
        total.typingSeconds += row.typingSeconds;
        total.pauses += row.pauses;
        total.pBursts += row.pBursts;
        total.rBursts += row.rBursts;
        total.revisions += row.revisions;
        total.characters += row.characters;
        readErrors += row.readError ? 1 : 0;
    }
    lines.push_back(summaryLine("Total, " + std::to_string(rows.size()) + (rows.size() == 1 ? " log" : " logs"),
                                total.keystrokes, total.typingSeconds, total.pauses, total.pBursts, total.rBursts,
                                total.revisions, total.characters));
    marked.push_back(false);
    // Titles and the total count towards the widths too, so no figure cell is wider than its
    // column.
    std::array<std::size_t, summaryColumns> widths{};
    for (const SummaryLine& line : lines) {
        for (std::size_t column = 0; column < summaryColumns; ++column) {
            widths[column] = std::max(widths[column], shownWidth(line[column]));
        }
    }
    // One long name must not pad every line: a longer one overflows its own line only.
    widths[0] = std::min(widths[0], summaryFileWidth);
    const std::string readErrorsNote =
        readErrors == 0 ? "" : std::to_string(readErrors) + (readErrors == 1 ? " read error" : " read errors");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SummaryLine& line = lines[i];
        // The file name on the left, the figures right-aligned, two blanks apart.
        put(out, line[0]);
        // The inner min keeps the unsigned subtraction from wrapping: a name of 70 characters in a
        // column of 60 gets no blanks.
        put(out, std::string(widths[0] - std::min(widths[0], shownWidth(line[0])), ' '));
        for (std::size_t column = 1; column < summaryColumns; ++column) {
            // Bytes serve as characters here, since titles and figures are ASCII. In a column 6
            // wide, "12" gets 2 + 6 - 2 = 6 blanks.
            put(out, std::string(2 + widths[column] - line[column].size(), ' '));
            put(out, line[column]);
        }
        // Notes follow the last column and take no part in the widths. The total is never marked
        // itself, so it carries the count of failed reads instead.
        if (marked[i]) {
            put(out, "  read error");
        } else if (i + 1 == lines.size() && readErrors > 0) {
            put(out, "  " + readErrorsNote);
        }
        put(out, lineEnd);
    }
}

} // namespace typvue
