// The one per-entry loop of typvue-stats: it reads each entry, analyses it and hands it to the
// consumers the outputs ask for. The program, the fuzzer and the benchmark all run it.
#pragma once

#include "log/log_reader.h"
#include "session/process_graph.h"
#include "session/session_analysis.h"
#include "writers/html_page.h"
#include "writers/measure_tables.h"
#include "writers/process_text.h"
#include "writers/stats_writers.h"

#include <cstdint>
#include <optional>

namespace typvue {

// The consumers that follow the log entry by entry; each is fed when set.
struct PipelineConsumers {
    ProcessGraph* graph = nullptr;
    CsvTable* table = nullptr;          // the entries
    MeasureTable* measureTable = nullptr; // one of the measures' tables
    LinearText* linear = nullptr;
    SNotation* snotation = nullptr;
    PageRecord* page = nullptr; // the HTML page's replay, S-notation and comments
};

struct PipelineRun {
    bool started = false; // false: the analysis refused its options and nothing was read
    std::uint64_t entries = 0;
    bool outputFailed = false; // a consumer's output failed, and the reading stopped there
    bool slicesLost = false;   // the slices' record could not be read back
};

// Reads the header and every entry from `reader` into `analysis`, or the first
// `options.untilEntry` of them. A read failure ends the log where it happened, as
// `reader.failed` tells.
// What the analysis keeps for the outputs asked for, and no more: segments and slices for the
// JSON, the slices or the revisions' texts for those tables.
struct OutputsAsked {
    bool json = false;
    std::optional<TableKind> table;
    double pauseSeconds = defaultPauseSeconds;
    std::uint32_t slices = defaultSlices;
    std::uint64_t untilEntry = UINT64_MAX;
};
AnalysisOptions analysisOptionsFor(const OutputsAsked& asked);

PipelineRun runPipeline(LogReader& reader, const AnalysisOptions& options,
                        const PipelineConsumers& consumers, SessionAnalysis& analysis);

} // namespace typvue
