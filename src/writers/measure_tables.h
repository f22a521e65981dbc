// The tables of the writing measures, one CSV row per pause, production burst, revision or
// time slice, in the per-entry table's conventions. A row is written as soon as what it
// tells of is complete, so no table is ever gathered.
#pragma once

#include "log/entry.h"
#include "session/session_analysis.h"
#include "writers/output_buffer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace typvue {

enum class TableKind : std::uint8_t { entries, pauses, bursts, revisions, slices };

// The names --table takes, in the order the help lists them.
inline constexpr std::array<std::string_view, 5> tableNames{"entries", "pauses", "bursts", "revisions",
                                                            "slices"};
std::optional<TableKind> tableNamed(std::string_view name);

struct MeasureTable {
    OutputBuffer* out = nullptr;
    std::string_view file; // in a study: the log, the first column of every row
    bool study = false;    // no header row (the study writes one) and the file column first
    // With several thresholds: this one's cell, the column after the file's, and whether the
    // header is another threshold's.
    std::string_view threshold;
    bool laterThreshold = false;
    TableKind kind = TableKind::pauses;
    std::uint64_t pauses = 0; // rows so far of the pauses table
    std::string fileCell;     // the file column as written, made once by startMeasureTable
    const SessionAnalysis* analysis = nullptr; // the log's, from the start
};

// The table's header row, CR LF included.
std::string_view tableHeader(TableKind kind);

void startMeasureTable(MeasureTable& table, const SessionAnalysis& analysis);
// The rows the entry just analysed completed.
void addMeasureRows(MeasureTable& table, const Entry& entry, const EntryEffect& effect);
// The rows the log's end completed, and the slices.
void finishMeasureTable(const MeasureTable& table, const SessionAnalysis& analysis, const AnalysisEnd& end);

} // namespace typvue
