// The outputs of a study, many logs in one run: each line or row keyed by its log, in the
// order the logs were named, whatever order they were analysed in.
#pragma once

#include "session/session_analysis.h"
#include "writers/measure_tables.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

// One log of a study, as its outputs name it.
struct StudyLog {
    std::string_view file;      // the path as given, or as found under its directory
    bool readError = false;     // the read failed: the figures cover the log up to there
    std::string_view threshold; // with several thresholds: this one's cell, after the file's
};

// The column that leads a table's rows, after the file's in a study, when a run has several
// pause thresholds.
inline constexpr std::string_view thresholdColumn = "pauseThresholdSeconds,";
// A threshold as its cell: the shortest text that reads back as it, 2 and not 2.0.
std::string thresholdCell(double seconds);

// The path as a CSV cell, as pathText shows it, under the formula rule.
std::string csvPathCell(std::string_view path);

// The log's usual JSON object on one line: "file" first, "readError" last, then "\n".
void writeJsonLine(OutputBuffer& out, const SessionAnalysis& analysis, const StudyLog& log);

// --sessions: the header row once, then one row a log.
void writeSessionsHeader(OutputBuffer& out, bool thresholds = false);
void writeSessionsRow(OutputBuffer& out, const SessionAnalysis& analysis, const StudyLog& log);

// A table's header row for a study, its first column `file`. The study writes it once; each
// log's rows follow with `study` set in its CsvTable or MeasureTable.
void writeStudyTableHeader(OutputBuffer& out, TableKind kind, bool thresholds = false);

// The summary for people over a study: one aligned line a log, then a total line. A row is
// small, so the run keeps one a log and aligns the columns at the end. The file column is as
// wide as its longest name up to 60 characters; a longer name pushes its own line's figures
// along, no other line's.
struct StudySummaryRow {
    std::string file;
    std::uint64_t keystrokes = 0;
    double typingSeconds = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pBursts = 0; // production bursts ended by a pause
    std::uint64_t rBursts = 0; // ended by a revision
    std::uint64_t revisions = 0;
    std::uint64_t characters = 0;
    bool readError = false;
};
StudySummaryRow studySummaryRow(const SessionAnalysis& analysis, const StudyLog& log);
void writeStudySummary(OutputBuffer& out, const std::vector<StudySummaryRow>& rows,
                       std::string_view lineEnd);

} // namespace typvue
