// typvue-stats' outputs: the summary for people, JSON, CSV and the text alone. They only
// format what the session analysis found.
#pragma once

#include "session/session_analysis.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace typvue {

// `oneLine`: as a line of JSON Lines, one a threshold when a run has several.
void writeJson(OutputBuffer& out, const SessionAnalysis& analysis, bool oneLine = false);
void writeSummary(OutputBuffer& out, const SessionAnalysis& analysis, std::string_view lineEnd);
// After the first threshold's summary: a blank line and the lines another threshold changes.
void writeSummaryPauses(OutputBuffer& out, const SessionAnalysis& analysis, std::string_view lineEnd);
void writeTextOnly(OutputBuffer& out, const SessionAnalysis& analysis);

// The per-entry table, one row an entry, written as the pipeline goes.
struct CsvTable {
    OutputBuffer* out = nullptr;
    std::string_view file; // in a study: the log, the first column of every row
    bool study = false;    // no header row (the study writes one) and the file column first
    // With several thresholds: this one's cell, the column after the file's, and whether the
    // header is another threshold's.
    std::string_view threshold;
    bool laterThreshold = false;
    std::uint64_t entries = 0; // rows written
    std::string fileCell;      // the file column as written, made once by startCsvTable
    const SessionAnalysis* analysis = nullptr; // the log's, from the start
    bool tickIntervals = false; // the log's clock is the timer's, whose short intervals are tabled
};
void startCsvTable(CsvTable& table, const SessionAnalysis& analysis);
// The row of the entry just analysed.
void addCsvRow(CsvTable& table, const Entry& entry, const EntryEffect& effect);

} // namespace typvue
