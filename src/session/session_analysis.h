// The figures typvue-stats gives for a session: time, pauses, bursts, intervals, speed, key
// classes and the text the keystrokes leave. Built entry by entry from the log reader's
// entries; memory holds the text and fixed-size counts, and one record per comment only when
// an output asks for them.
#pragma once

#include "keys/key_names.h"
#include "log/entry.h"
#include "session/text_model.h"
#include "session/tick_histogram.h"
#include "session/writing_measures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace typvue {

// The pause threshold's bounds, for the command line and the analysis alike: an hour keeps
// every interval below it countable per tick.
inline constexpr double minPauseSeconds = 0.1;
inline constexpr double maxPauseSeconds = 3600.0;
inline constexpr double defaultPauseSeconds = 2.0;

bool validPauseSeconds(double seconds);

// The keystrokes after one comment, up to the next; the first segment holds those before the
// first comment and has no comment.
struct Segment {
    std::optional<std::string> comment; // as stored, code page 437
    std::uint64_t keystrokes = 0;
    std::uint64_t textKeys = 0;
    std::uint64_t typingTicks = 0;
    std::uint32_t firstTicks = 0;
    std::uint32_t lastTicks = 0;
};

struct AnalysisOptions {
    double pauseThresholdSeconds = defaultPauseSeconds;
    // Further thresholds counted in the same pass, read through SessionAnalysis::atThreshold.
    std::array<double, maxPauseThresholds - 1> laterPauseSeconds{};
    std::size_t laterPauses = 0;
    // The per-comment segments and their texts, for the outputs that print them; without
    // them memory stays bounded at any number of comments.
    bool keepSegments = false;
    // The time slices, 0 for none; with them every keystroke leaves a byte or so of record.
    std::uint32_t slices = 0;
    // Each revision's removed or inserted characters, for the outputs that list revisions.
    bool keepRevisionTexts = false;
    // The byte each Backspace or Delete took, in its effect, for a replay that undoes it.
    bool keepRemovedCharacters = false;
    // The entries read at most, comments counted: the log as it stood after them.
    std::uint64_t untilEntry = UINT64_MAX;
};

// What the log's end completed, as the effect tells it for a keystroke; the burst is the first
// threshold's (see thresholdEnd).
struct AnalysisEnd {
    const ProductionBurst* burstEnded = nullptr;
    const Revision* revisionEnded = nullptr;
    bool slicesLost = false; // the slices' record could not be read back
};

// What a log that follows the document tells beyond its keys, counted, never fixed silently.
struct LoggerCounts {
    std::uint64_t unloggedMoves = 0;    // the cursor stood elsewhere than the keys had left it
    std::uint64_t lengthMismatches = 0; // keys whose logged length or position disagrees with the text
    std::uint64_t clockBackwards = 0;   // intervals of 0 because the clock went down
    std::uint64_t pastes = 0;
    std::uint64_t pastedCharacters = 0;
};

class SessionAnalysis;
enum class AnalysisStart { started, thresholdOutOfRange, slicesOutOfRange };

// Sets the analysis up for a log with `header`; refuses a threshold or a slice count outside
// the bounds.
AnalysisStart startAnalysis(SessionAnalysis& analysis, const EntryHeader& header,
                            const AnalysisOptions& options);
// Counts the entry and fills `effect` with what it did, its pause and the burst it ended at the
// first threshold. The effect is an out parameter because a returned one was built on the
// stack and reloaded whole, stalling every entry's loop.
void analyzeEntry(SessionAnalysis& analysis, const Entry& entry, EntryEffect& effect);
// Counts the entry as analyzeEntry does, for a loop that no output follows: no effect is made.
void countEntry(SessionAnalysis& analysis, const Entry& entry);
// The effect of the entry just analysed, filled at the first threshold, made that of threshold
// `t`: its pause and the burst it ended are t's.
void thresholdEffect(const SessionAnalysis& analysis, std::size_t t, EntryEffect& effect);
// The log's end as finishAnalysis told it, made that of threshold `t`.
void thresholdEnd(const SessionAnalysis& analysis, std::size_t t, AnalysisEnd& end);
// What the reader passed over, for the outputs; call before finishing.
void noteIgnoredEvents(SessionAnalysis& analysis, std::span<const std::pair<std::string, std::uint64_t>> events);
// Ends the open burst and revision and works out the slices; call after the last entry.
AnalysisEnd finishAnalysis(SessionAnalysis& analysis);

// What one pause threshold decides: the pauses, the stretches between them and the production
// bursts. The intervals below the threshold are read from the histogram of all of them.
struct ThresholdCounts {
    double seconds = 0;
    std::uint32_t pauseTicksAtLeast = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
    std::uint32_t longestPause = 0;
    std::uint32_t longestPauseEnd = 0; // the log's tick count at its end
    std::uint64_t stretch = 0;        // keystrokes since the last pause
    std::uint64_t longestStretch = 0; // of those ended by a pause
    ProductionBurst burst; // the one open, when the measures say one is
    ProductionBurst burstDone;
    BurstCounts bursts;
    std::uint64_t burstEndedBy = 0; // the entry that ended burstDone, 0 for none or the log's end
    const ProductionBurst* burstEndedByLog = nullptr;
    // Once finished.
    std::uint64_t intervals = 0; // below the threshold
    std::uint64_t intervalTicks = 0;
};

// The state is the analysis' own: outputs read it through these accessors and the effects.
// One analysis counts at up to eight thresholds in one pass; what depends on the threshold is
// read through the analysis at that threshold (atThreshold), a light view on the same state.
class SessionAnalysis {
public:
    SessionAnalysis();
    // The analysis as the outputs at threshold `t` read it, t below thresholds(): the
    // threshold's figures are t's, all else is shared. The first is the analysis itself.
    const SessionAnalysis& atThreshold(std::size_t t) const { return t == 0 ? *this : *views[t - 1]; }
    std::size_t thresholds() const { return state->thresholdCount; }
    // Which of them this is.
    std::size_t threshold() const { return at; }

    double pauseThresholdSeconds() const { return counts().seconds; }
    // The fewest whole units of the log's clock whose seconds reach the threshold.
    std::uint32_t pauseThresholdTicks() const { return counts().pauseTicksAtLeast; }
    const LogClock& clock() const { return state->header.clock; }
    // Units of the log's clock in seconds.
    double seconds(std::uint64_t units) const { return secondsOf(state->header.clock, units); }
    // What the text's bytes stand for.
    const CharacterTable& characters() const { return *state->characters; }
    // The header with its texts held by the analysis.
    EntryHeader header() const;
    // A reading of the log's clock as the time of day, HH:MM:SS.hh.
    std::string timeOfDay(std::uint32_t units) const {
        return clockTimeText(state->header.clock, state->header.dayOffset, units);
    }
    void formatTimeOfDay(std::uint32_t units, std::span<char, timeTextWidth> out) const {
        formatClockTime(state->header.clock, state->header.dayOffset, units, out);
    }
    std::string_view creator() const { return state->creator; }
    KeyTable keyTable() const { return state->header.keyTable; }

    std::uint64_t keystrokes() const { return state->keystrokes; }
    std::uint64_t comments() const { return state->otherEntries - state->placedEntries; }
    // Whether the log says where the cursor stood before each key, and so has the counts below.
    bool followsDocument() const { return state->header.followsDocument; }
    const LoggerCounts& logger() const { return state->logger; }
    // Events the reader passed over, by their type, in the type's order.
    std::span<const std::pair<std::string, std::uint64_t>> ignoredEvents() const { return state->ignoredEvents; }
    std::string_view participant() const { return state->participant; }
    std::string_view language() const { return state->language; }
    std::uint64_t typingTicks() const { return state->totalTicks; }
    std::uint64_t pauses() const { return counts().pauses; }
    std::uint64_t pauseTicks() const { return counts().pauseTicks; }
    std::uint32_t longestPauseTicks() const { return counts().longestPause; }
    std::uint32_t longestPauseEndTicks() const { return counts().longestPauseEnd; }
    std::uint64_t longestBurst() const { return std::max(counts().longestStretch, counts().stretch); }
    // Intervals below the threshold, once the analysis is finished.
    std::uint64_t intervals() const { return counts().intervals; }
    std::uint64_t intervalTicksTotal() const { return counts().intervalTicks; }
    // Of the intervals below the threshold, by nearest rank; none of none. Once finished.
    std::optional<std::uint32_t> intervalPercentile(std::uint64_t percent) const;
    std::uint64_t keystrokesOf(KeyClass keyClass) const {
        return state->classCounts[static_cast<std::size_t>(keyClass)];
    }
    // Every removal belongs to a deletion, so the deletions count them.
    std::uint64_t removedCharacters() const { return state->measures.revisions().charactersDeleted; }
    // Keystrokes of a key, by its identity in the log's key table.
    std::uint64_t keyCount(std::uint16_t keyWord) const { return state->keyCounts[keyWord]; }
    // The keys typed at least once, in the order first typed.
    std::span<const std::uint16_t> wordsTyped() const { return state->wordsTyped; }
    // Keystrokes whose word the key table lacks.
    std::uint64_t unknownKeystrokes() const;
    // Empty unless the options kept them.
    std::span<const Segment> segments() const;
    const TextModel& text() const { return state->text; }

    // Every interval charged to a location or a place, pauses included; a location's once
    // the analysis is finished.
    const TickHistogram& pauseLocation(PauseLocation location) const { return state->measures.location(location); }
    const TickHistogram& pausePlace(PausePlace place) const { return state->measures.place(place); }
    std::uint64_t typedWordCount() const { return state->measures.wordsTyped(); }
    // The words of the text as it stands: counted when asked, since most outputs never ask.
    std::uint64_t keptWordCount() const;
    const BurstCounts& productionBursts() const { return counts().bursts; }
    const RevisionCounts& revisions() const { return state->measures.revisions(); }
    // The slices asked for, once the analysis is finished.
    std::span<const TimeSlice> slices() const { return state->measures.slices(at); }

private:
    friend AnalysisStart startAnalysis(SessionAnalysis&, const EntryHeader&, const AnalysisOptions&);
    friend void analyzeEntry(SessionAnalysis&, const Entry&, EntryEffect&);
    friend void countEntry(SessionAnalysis&, const Entry&);
    friend AnalysisEnd finishAnalysis(SessionAnalysis&);
    friend void noteIgnoredEvents(SessionAnalysis&, std::span<const std::pair<std::string, std::uint64_t>>);
    friend void thresholdEffect(const SessionAnalysis&, std::size_t, EntryEffect&);
    friend void thresholdEnd(const SessionAnalysis&, std::size_t, AnalysisEnd&);

public:
    // Written only by the analysis' own functions.
    struct State;

private:
    struct Steps;
    friend struct Steps;

public:
    struct State {
        AnalysisOptions options;
        std::array<ThresholdCounts, maxPauseThresholds> thresholds;
        std::size_t thresholdCount = 1;
        // Text keys on an open burst with an interval below every later threshold, and their
        // ticks, not yet added to the later thresholds' stretches and bursts.
        std::uint32_t sharedBelowTicks = UINT32_MAX;
        std::uint64_t sharedKeys = 0;
        std::uint64_t sharedTicks = 0;
        EntryHeader header;
        const CharacterTable* characters = &cp437Characters();
        // The header's texts, held beyond the reader's next read.
        std::string creator;
        std::string participant;
        std::string language;

        std::uint64_t keystrokes = 0;
        std::uint64_t otherEntries = 0; // comments and placed text
        std::uint64_t placedEntries = 0;
        LoggerCounts logger;
        std::vector<std::pair<std::string, std::uint64_t>> ignoredEvents;
        EntryEdit edit; // the latest effect's edit of several characters
        std::string removedText;
        std::uint32_t previousTicks = 0;
        std::uint64_t totalTicks = 0;
        // Every interval, once the analysis is finished: those below a threshold are its first.
        TickHistogram allIntervals;
        // The words of the text, as counted after the entry `keptWordsAt`.
        std::uint64_t keptWords = 0;
        std::uint64_t keptWordsAt = UINT64_MAX;
        std::array<std::uint64_t, keyClassCount> classCounts{};
        std::vector<std::uint64_t> keyCounts = std::vector<std::uint64_t>(65536);
        // The key lists need not look through all 65,536 words.
        std::vector<std::uint16_t> wordsTyped;
        std::vector<Segment> segments;
        // The open segment, the last, is counted by differences: the keystrokes, text keys and
        // typing time when it began or took its first keystroke, so that a keystroke writes
        // nothing of it. Its figures are worked out when it is read or ends.
        std::uint64_t segmentKeystrokesAt = 0;
        std::uint64_t segmentTextKeysAt = 0;
        std::uint64_t segmentTicksAt = 0; // the typing time after its first keystroke
        bool segmentFirstDue = false;     // segments are kept and the open one has no keystroke
        TextModel text;
        WritingMeasures measures;
    };

private:
    SessionAnalysis(State& shared, std::size_t threshold) : state(&shared), at(threshold) {}
    const ThresholdCounts& counts() const { return state->thresholds[at]; }

    std::unique_ptr<State> owned; // none in a view at a further threshold
    State* state;
    std::size_t at = 0;
    std::array<std::unique_ptr<SessionAnalysis>, maxPauseThresholds - 1> views;
};

// The figures derived at the end; nullopt where the man page's definitions give null.
struct SessionFigures {
    double typingSeconds = 0;
    double activeSeconds = 0;
    std::optional<double> keystrokesPerMinute;
    std::optional<double> wpmTyped;
    std::optional<double> wpmKept;
    double pauseSeconds = 0;
    double longestPauseSeconds = 0;
    std::optional<std::uint32_t> longestPauseAt;
    std::uint64_t bursts = 0;
    std::optional<double> meanBurstKeystrokes;
    std::optional<double> medianIntervalSeconds;
    std::optional<double> p90IntervalSeconds;
    std::optional<double> meanIntervalSeconds;
    std::uint64_t textCharacters = 0;
    std::uint64_t textLines = 0;
    // The final text's characters per text keystroke.
    std::optional<double> productProcessRatio;
};
SessionFigures sessionFigures(const SessionAnalysis& analysis);

} // namespace typvue
