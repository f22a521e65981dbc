#include "stats/stats_pipeline.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace typvue {

namespace {

// More outputs than follow the entries at once: the graph, the page and one format.
constexpr std::size_t followersAtMost = 8;

// Either reader's next entry: a branch the same way for every entry, no call through a pointer,
// and one loop, so that the analysis is inlined into it once.
struct Entries {
    TyptraEntries* typtra;
    IdfxEntries* idfx;
};

[[gnu::noinline]] bool nextIdfxEntry(IdfxEntries& source, Entry& entry) {
    return nextEntry(source, entry);
}

bool nextEntry(Entries& source, Entry& entry) {
    if (source.idfx != nullptr) [[unlikely]] {
        return nextIdfxEntry(*source.idfx, entry);
    }
    return nextEntry(*source.typtra, entry);
}

} // namespace



PipelineRun runPipeline(EntrySource from, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis) {
    PipelineRun run;
    EntryHeader header;
    std::optional<TyptraEntries> typtra;
    if (from.idfx != nullptr) {
        readEntryHeader(*from.idfx, header);
    } else {
        typtra.emplace(TyptraEntries{.reader = *from.typtra});
        readEntryHeader(*typtra, header);
    }
    Entries source{typtra ? &*typtra : nullptr, from.idfx};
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
    if (from.idfx != nullptr) {
        const auto& ignored = from.idfx->reader.parser.status().ignoredEvents;
        const std::vector<std::pair<std::string, std::uint64_t>> events(ignored.begin(), ignored.end());
        noteIgnoredEvents(analysis, events);
    }
    const AnalysisEnd end = finishAnalysis(analysis);
    run.slicesLost = end.slicesLost;
    for (OutputSink* sink : sinks) {
        sink->finish(analysis, end);
    }
    run.outputFailed = std::any_of(sinks.begin(), sinks.end(), [](const OutputSink* sink) { return sink->failed(); });
    return run;
}

} // namespace typvue
