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

// The analysis of an IDFX log's entry, out of line: the loop of Typtra logs, which steady typing
// of millions of keys runs, keeps the analysis inlined to itself.
[[gnu::noinline]] void analyzeIdfxEntry(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
    analyzeEntry(analysis, entry, effect);
}

struct TyptraLoop {
    TyptraEntries source;
    bool next(Entry& entry) { return nextEntry(source, entry); }
    static void analyze(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
        analyzeEntry(analysis, entry, effect);
    }
};

struct IdfxLoop {
    IdfxEntries& source;
    bool next(Entry& entry) { return nextEntry(source, entry); }
    static void analyze(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
        analyzeIdfxEntry(analysis, entry, effect);
    }
};

// The one loop, made for each format's reader so that reading an entry is no call through a
// pointer; every step around it is the same for both.
template <typename Loop>
PipelineRun runLoop(Loop& loop, const EntryHeader& header, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                    SessionAnalysis& analysis, IdfxEntries* idfx) {
    PipelineRun run;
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
    while (entries < wanted.untilEntry && loop.next(entry)) {
        ++entries;
        Loop::analyze(analysis, entry, effect);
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
    if (idfx != nullptr) {
        const auto& ignored = idfx->reader.parser.status().ignoredEvents;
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

// Flattened: the analysis of a keystroke is inlined into the loop however many other callers
// its steps have.
[[gnu::flatten]] PipelineRun runTyptra(LogReader& reader, const AnalysisOptions& options,
                                       std::span<OutputSink* const> sinks, SessionAnalysis& analysis) {
    TyptraLoop loop{TyptraEntries{.reader = reader}};
    EntryHeader header;
    readEntryHeader(loop.source, header);
    return runLoop(loop, header, options, sinks, analysis, nullptr);
}

} // namespace

PipelineRun runPipeline(EntrySource source, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis) {
    if (source.idfx != nullptr) {
        EntryHeader header;
        IdfxLoop loop{*source.idfx};
        readEntryHeader(loop.source, header);
        return runLoop(loop, header, options, sinks, analysis, source.idfx);
    }
    return runTyptra(*source.typtra, options, sinks, analysis);
}

} // namespace typvue
