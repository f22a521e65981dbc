#include "stats/stats_pipeline.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace typvue {

namespace {

// More outputs than follow the entries at once: the graph, the page and one format, or one
// format at each threshold.
constexpr std::size_t followersAtMost = 16;

// The analysis of an IDFX log's entry, out of line: the loop of Typtra logs, which steady typing
// of millions of keys runs, keeps the analysis inlined to itself.
[[gnu::noinline]] void analyzeIdfxEntry(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
    analyzeEntry(analysis, entry, effect);
}

[[gnu::noinline]] void countIdfxEntry(SessionAnalysis& analysis, const Entry& entry) {
    countEntry(analysis, entry);
}

struct TyptraLoop {
    TyptraEntries source;
    bool next(Entry& entry) { return nextEntry(source, entry); }
    static void analyze(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
        analyzeEntry(analysis, entry, effect);
    }
    static void count(SessionAnalysis& analysis, const Entry& entry) { countEntry(analysis, entry); }
};

struct IdfxLoop {
    IdfxEntries& source;
    bool next(Entry& entry) { return nextEntry(source, entry); }
    static void analyze(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect) {
        analyzeIdfxEntry(analysis, entry, effect);
    }
    static void count(SessionAnalysis& analysis, const Entry& entry) { countIdfxEntry(analysis, entry); }
};

// An output that follows the entries, and the threshold it is written at.
struct Follower {
    OutputSink* sink = nullptr;
    std::size_t threshold = 0;
};

// Feeds the entry to the outputs at every threshold, each given the effect at its own.
[[gnu::noinline]] bool feedAtThresholds(std::span<const Follower> fed, const SessionAnalysis& analysis,
                                        const Entry& entry, const EntryEffect& effect) {
    bool goOn = true;
    EntryEffect at;
    std::size_t made = 0;
    for (const Follower& follower : fed) {
        const EntryEffect* given = &effect;
        if (follower.threshold > 0) {
            if (made != follower.threshold) {
                at = effect;
                thresholdEffect(analysis, follower.threshold, at);
                made = follower.threshold;
            }
            given = &at;
        }
        goOn = (effect.keystroke ? follower.sink->entry(entry, *given) : follower.sink->comment(entry, *given)) && goOn;
    }
    return goOn;
}

// The one loop, made for each format's reader so that reading an entry is no call through a
// pointer; every step around it is the same for both. The sinks of every threshold are fed
// from the one analysis, the first threshold's first.
template <typename Loop>
PipelineRun runLoop(Loop& loop, const EntryHeader& header, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                    SessionAnalysis& analysis, std::span<const ThresholdLane> more, IdfxEntries* idfx) {
    PipelineRun run;
    AnalysisOptions wanted = options;
    if (more.size() > wanted.laterPauseSeconds.size()) {
        return run;
    }
    wanted.laterPauses = more.size();
    for (std::size_t t = 0; t < more.size(); ++t) {
        wanted.laterPauseSeconds[t] = more[t].pauseThresholdSeconds;
    }
    // Every threshold's outputs are of one kind, and the analysis keeps what any of them needs.
    auto sinksAt = [&](std::size_t t) { return t == 0 ? sinks : more[t - 1].sinks; };
    for (std::size_t t = 0; t <= more.size(); ++t) {
        for (const OutputSink* sink : sinksAt(t)) {
            sink->require(wanted);
        }
    }
    if (startAnalysis(analysis, header, wanted) != AnalysisStart::started) {
        return run;
    }
    run.started = true;
    // Asked once, not per entry: the summary and the JSON follow no entry.
    std::array<Follower, followersAtMost> followers{};
    std::size_t following = 0;
    bool later = false; // an output at a further threshold follows the entries
    for (std::size_t t = 0; t <= more.size(); ++t) {
        for (OutputSink* sink : sinksAt(t)) {
            sink->start(analysis.atThreshold(t));
            if (sink->followsEntries() && following < followers.size()) {
                followers[following++] = {sink, t};
                later = later || t > 0;
            }
        }
    }
    const std::span<const Follower> fed(followers.data(), following);
    Entry entry;
    EntryEffect effect;
    std::uint64_t entries = 0;
    // No output follows the entries (the summary, the JSON): no effect is written, and the
    // entry, which no output sees, can stay in registers.
    if (following == 0) {
        Entry counted;
        // A local the loop's stores cannot reach, not the options' field read again each entry.
        const std::uint64_t until = wanted.untilEntry;
        while (entries < until && loop.next(counted)) {
            ++entries;
            Loop::count(analysis, counted);
        }
    }
    while (following > 0 && entries < wanted.untilEntry && loop.next(entry)) {
        ++entries;
        Loop::analyze(analysis, entry, effect);
        bool goOn = true;
        if (later) {
            goOn = feedAtThresholds(fed, analysis, entry, effect);
        } else if (effect.keystroke) {
            for (const Follower& follower : fed) {
                goOn = follower.sink->entry(entry, effect) && goOn;
            }
        } else {
            for (const Follower& follower : fed) {
                goOn = follower.sink->comment(entry, effect) && goOn;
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
    for (std::size_t t = 0; t <= more.size(); ++t) {
        AnalysisEnd endAt = end;
        thresholdEnd(analysis, t, endAt);
        for (OutputSink* sink : sinksAt(t)) {
            sink->finish(analysis.atThreshold(t), endAt);
        }
        const std::span<OutputSink* const> at = sinksAt(t);
        run.outputFailed = run.outputFailed ||
                           std::any_of(at.begin(), at.end(), [](const OutputSink* sink) { return sink->failed(); });
    }
    return run;
}

// Flattened: the analysis of a keystroke is inlined into the loop however many other callers
// its steps have.
[[gnu::flatten]] PipelineRun runTyptra(LogReader& reader, const AnalysisOptions& options,
                                       std::span<OutputSink* const> sinks, SessionAnalysis& analysis,
                                       std::span<const ThresholdLane> more) {
    TyptraLoop loop{TyptraEntries{.reader = reader}};
    EntryHeader header;
    readEntryHeader(loop.source, header);
    return runLoop(loop, header, options, sinks, analysis, more, nullptr);
}

} // namespace

PipelineRun runPipeline(EntrySource source, const AnalysisOptions& options, std::span<OutputSink* const> sinks,
                        SessionAnalysis& analysis, std::span<const ThresholdLane> more) {
    if (source.idfx != nullptr) {
        EntryHeader header;
        IdfxLoop loop{*source.idfx};
        readEntryHeader(loop.source, header);
        return runLoop(loop, header, options, sinks, analysis, more, source.idfx);
    }
    return runTyptra(*source.typtra, options, sinks, analysis, more);
}

} // namespace typvue
