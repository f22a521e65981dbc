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

// The run at several thresholds: one read of the log, each entry analysed and fed at every
// threshold in turn. A lane here is the first threshold's or one of the rest.
struct Lane {
    SessionAnalysis* analysis = nullptr;
    std::span<OutputSink* const> sinks;
    std::vector<OutputSink*> followers;
    EntryEffect effect;
};

template <typename Loop>
PipelineRun runLanes(Loop& loop, const EntryHeader& header, const AnalysisOptions& options,
                     std::span<OutputSink* const> sinks, SessionAnalysis& analysis,
                     std::span<const ThresholdLane> more, IdfxEntries* idfx) {
    PipelineRun run;
    std::vector<Lane> lanes(more.size() + 1);
    lanes[0].analysis = &analysis;
    lanes[0].sinks = sinks;
    for (std::size_t i = 0; i < more.size(); ++i) {
        lanes[i + 1].analysis = more[i].analysis;
        lanes[i + 1].sinks = more[i].sinks;
    }
    std::uint64_t untilEntry = options.untilEntry;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        AnalysisOptions wanted = options;
        if (i > 0) {
            wanted.pauseThresholdSeconds = more[i - 1].pauseThresholdSeconds;
        }
        for (const OutputSink* sink : lanes[i].sinks) {
            sink->require(wanted);
        }
        if (startAnalysis(*lanes[i].analysis, header, wanted) != AnalysisStart::started) {
            return run;
        }
        untilEntry = std::min(untilEntry, wanted.untilEntry);
    }
    run.started = true;
    for (Lane& lane : lanes) {
        for (OutputSink* sink : lane.sinks) {
            sink->start(*lane.analysis);
            if (sink->followsEntries()) {
                lane.followers.push_back(sink);
            }
        }
    }
    Entry entry;
    std::uint64_t entries = 0;
    bool goOn = true;
    while (goOn && entries < untilEntry && loop.next(entry)) {
        ++entries;
        for (Lane& lane : lanes) {
            Loop::analyze(*lane.analysis, entry, lane.effect);
            for (OutputSink* sink : lane.followers) {
                goOn = (lane.effect.keystroke ? sink->entry(entry, lane.effect) : sink->comment(entry, lane.effect)) &&
                       goOn;
            }
        }
    }
    run.entries = entries;
    std::vector<std::pair<std::string, std::uint64_t>> events;
    if (idfx != nullptr) {
        const auto& ignored = idfx->reader.parser.status().ignoredEvents;
        events.assign(ignored.begin(), ignored.end());
    }
    for (Lane& lane : lanes) {
        if (idfx != nullptr) {
            noteIgnoredEvents(*lane.analysis, events);
        }
        const AnalysisEnd end = finishAnalysis(*lane.analysis);
        run.slicesLost = run.slicesLost || end.slicesLost;
        for (OutputSink* sink : lane.sinks) {
            sink->finish(*lane.analysis, end);
        }
        run.outputFailed = run.outputFailed || std::any_of(lane.sinks.begin(), lane.sinks.end(),
                                                           [](const OutputSink* sink) { return sink->failed(); });
    }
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

[[gnu::flatten]] PipelineRun runTyptraLanes(LogReader& reader, const AnalysisOptions& options,
                                            std::span<OutputSink* const> sinks, SessionAnalysis& analysis,
                                            std::span<const ThresholdLane> more) {
    TyptraLoop loop{TyptraEntries{.reader = reader}};
    EntryHeader header;
    readEntryHeader(loop.source, header);
    return runLanes(loop, header, options, sinks, analysis, more, nullptr);
}

} // namespace

PipelineRun runPipeline(EntrySource source, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis, std::span<const ThresholdLane> more) {
    if (source.idfx != nullptr) {
        EntryHeader header;
        IdfxLoop loop{*source.idfx};
        readEntryHeader(loop.source, header);
        return more.empty() ? runLoop(loop, header, options, sinks, analysis, source.idfx)
                            : runLanes(loop, header, options, sinks, analysis, more, source.idfx);
    }
    return more.empty() ? runTyptra(*source.typtra, options, sinks, analysis)
                        : runTyptraLanes(*source.typtra, options, sinks, analysis, more);
}

} // namespace typvue
