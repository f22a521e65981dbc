// The one per-entry loop of typvue-stats: it reads each entry, analyses it and feeds it to the
// sinks of the outputs asked for. The program, the study, the fuzzer and the benchmark all run
// it.
#pragma once

#include "log/idfx_entries.h"
#include "log/log_reader.h"
#include "session/session_analysis.h"

#include <cstdint>
#include <span>

namespace typvue {

// An output, as the pipeline drives it: started once the analysis has started, fed every
// keystroke and every comment as it is analysed, finished at the log's end. It reads the
// analysis only through the effect and the analysis' accessors.
class OutputSink {
public:
    OutputSink() = default;
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    OutputSink(OutputSink&&) = delete;
    OutputSink& operator=(OutputSink&&) = delete;
    virtual ~OutputSink() = default;

    // What the analysis must keep for this output, added to `options`.
    virtual void require(AnalysisOptions& /*options*/) const {}
    // Whether it is fed the entries; one that is not (the summary, the JSON) costs the loop
    // nothing.
    [[nodiscard]] virtual bool followsEntries() const { return false; }
    virtual void start(const SessionAnalysis& /*analysis*/) {}
    // The keystroke just analysed, the effect holding the cursor after its edit. Returns
    // false once the output has failed: nothing read after that could be written.
    virtual bool entry(const Entry& /*entry*/, const EntryEffect& /*effect*/) { return true; }
    // The comment just analysed, as `entry`.
    virtual bool comment(const Entry& /*entry*/, const EntryEffect& /*effect*/) { return true; }
    // The log's end: what is written once the log is read.
    virtual void finish(const SessionAnalysis& /*analysis*/, const AnalysisEnd& /*end*/) {}
    // Whether the output could not be written. Any sink's failure fails the run.
    [[nodiscard]] virtual bool failed() const = 0;
};

struct PipelineRun {
    bool started = false; // false: the analysis refused its options and nothing was read
    std::uint64_t entries = 0;
    bool outputFailed = false; // a sink's output failed; one that failed while the log was read stopped it
    bool slicesLost = false;   // the slices' record could not be read back
};

// The log the pipeline reads its entries from, in either format.
struct EntrySource {
    LogReader* typtra = nullptr;
    IdfxEntries* idfx = nullptr;

    // Either reader stands for its source where one is asked for.
    // cppcheck-suppress noExplicitConstructor
    EntrySource(LogReader& reader) : typtra(&reader) {} // NOLINT(google-explicit-constructor)
    // cppcheck-suppress noExplicitConstructor
    EntrySource(IdfxEntries& entries) : idfx(&entries) {} // NOLINT(google-explicit-constructor)
};

// A further pause threshold of the same run and the outputs written at it. The one analysis
// counts at it too; its outputs read the analysis at it.
struct ThresholdLane {
    double pauseThresholdSeconds = 0;
    std::span<OutputSink* const> sinks;
};

// Reads the header and every entry from `source` into `analysis`, or the first
// `options.untilEntry` of them, and feeds them to `sinks` in their order. The options are
// `options` and what each sink requires. A read failure ends the log where it happened, as
// the reader tells. The analysis also counts at each of `more` (seven at most) in the same
// pass; its sinks are fed every entry as that threshold's, and finished after the first
// threshold's sinks, in its order.
PipelineRun runPipeline(EntrySource source, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis, std::span<const ThresholdLane> more = {});

} // namespace typvue
