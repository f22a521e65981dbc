#include "stats/stats_pipeline.h"

#include <algorithm>
#include <array>

namespace typvue {

namespace {

// More outputs than follow the entries at once: the graph, the page and one format.
constexpr std::size_t followersAtMost = 8;

} // namespace

PipelineRun runPipeline(EntrySource from, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis) {
    PipelineRun run;
    EntryHeader header;
    TyptraEntries source{.reader = *from.typtra};
    readEntryHeader(source, header);
    AnalysisOptions wanted = options;
    for (const OutputSink* sink : sinks) {
        sink->require(wanted);
    }
    if (startAnalysis(analysis, header, wanted) != AnalysisStart::started) {
        return run;
    }
    run.started = true;
    // Asked once, not per entry: the summary and the JSON follow no entry.
    std::array<OutputSink*, followersAtMost> followers{};
    std::size_t following = 0;
    for (OutputSink* sink : sinks) {
        sink->start(analysis);
        if (sink->followsEntries() && following < followers.size()) {
            followers[following++] = sink;
        }
    }
    const std::span<OutputSink* const> fed(followers.data(), following);
    Entry entry;
    EntryEffect effect;
    std::uint64_t entries = 0;
    while (entries < wanted.untilEntry && nextEntry(source, entry)) {
        ++entries;
        analyzeEntry(analysis, entry, effect);
        if (following == 0) {
            continue;
        }
        bool goOn = true;
        if (effect.keystroke) {
            for (OutputSink* sink : fed) {
                goOn = sink->entry(entry, effect) && goOn;
            }
        } else {
            for (OutputSink* sink : fed) {
                goOn = sink->comment(entry, effect) && goOn;
            }
        }
        if (!goOn) {
            break;
        }
    }
    run.entries = entries;
    const AnalysisEnd end = finishAnalysis(analysis);
    run.slicesLost = end.slicesLost;
    for (OutputSink* sink : sinks) {
        sink->finish(analysis, end);
    }
    run.outputFailed = std::any_of(sinks.begin(), sinks.end(), [](const OutputSink* sink) { return sink->failed(); });
    return run;
}

} // namespace typvue
