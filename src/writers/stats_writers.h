// typvue-stats' outputs: the summary for people, JSON, CSV and the text alone. They only
// format what the session analysis found.
#pragma once

#include "session/session_analysis.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string_view>

namespace typvue {

void writeJson(OutputBuffer& out, const SessionAnalysis& analysis);
void writeSummary(OutputBuffer& out, const SessionAnalysis& analysis, std::string_view lineEnd);
void writeTextOnly(OutputBuffer& out, const SessionAnalysis& analysis);

void writeCsvHeader(OutputBuffer& out);
// The row of the entry just analysed, the `entryNumber`-th of the log.
void writeCsvRow(OutputBuffer& out, std::uint64_t entryNumber, const LogEntry& entry,
                 const EntryEffect& effect, const SessionAnalysis& analysis);

} // namespace typvue
