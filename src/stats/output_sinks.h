// The sinks of typvue-stats' outputs: each drives its writer from the pipeline's start,
// entries, comments and finish. The output registry makes them.
#pragma once

#include "stats/log_input.h"
#include "stats/stats_pipeline.h"
#include "writers/measure_tables.h"
#include "writers/output_buffer.h"
#include "writers/study_page.h"
#include "writers/study_writers.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace typvue {

// What a sink is made with.
struct SinkSetting {
    OutputBuffer* out = nullptr; // standard output's buffer, shared by the outputs written there
    int outFd = 1;               // standard output, for a file output given as -
    int errFd = 2;               // where a file output says it could not be written
    std::string_view path;       // a file output's FILE, - for standard output
    TableKind table = TableKind::entries;
    std::uint32_t slices = 0; // the slices asked for, by an output that needs them
    bool study = false; // one log of a study, `file` its name
    // The log as given, which names the graph and the page; in a study also its reader
    // (whether its read failed is known once it is read) and the summary's row it makes.
    std::string_view file;
    const LogInput* input = nullptr;
    StudySummaryRow* summaryRow = nullptr;
    // With several pause thresholds: this one's cell, and whether the output is one written
    // after the first threshold's.
    std::string_view threshold;
    bool laterThreshold = false;
    // A study's page of this log: where it lies below the folder, for the index's link (empty
    // when the log gets none, and then `path` is empty too), the index's row it makes, and the
    // log's messages, which a file output of a study says there rather than at once.
    std::string_view page;
    StudyIndexRow* indexRow = nullptr;
    std::string* messages = nullptr;
};

using MakeSink = std::unique_ptr<OutputSink> (*)(const SinkSetting& setting);

std::unique_ptr<OutputSink> makeSummarySink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeJsonSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeTableSink(const SinkSetting& setting); // setting.table
std::unique_ptr<OutputSink> makeTextSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeLinearSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeSnotationSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeGraphSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makePageSink(const SinkSetting& setting);

// One log of a study.
std::unique_ptr<OutputSink> makeStudySummarySink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeJsonLineSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeStudyTableSink(const SinkSetting& setting);
std::unique_ptr<OutputSink> makeSessionsSink(const SinkSetting& setting);
// The log's page in the study's folder, at setting.path (none when it is empty), and its row
// of the study's index.
std::unique_ptr<OutputSink> makeStudyPageSink(const SinkSetting& setting);

// `make`'s sink for a later threshold: what it writes as the log is read is held, and put on
// `setting.out` once it finishes, after the earlier thresholds' output.
std::unique_ptr<OutputSink> makeHeldSink(MakeSink make, const SinkSetting& setting);

} // namespace typvue
