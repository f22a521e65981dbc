#include "session/session_analysis.h"

#include "clock/clock_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace typvue {

namespace {

void navigate(TextModel& text, KeyMove move) {
    switch (move) {
    case KeyMove::left: moveLeft(text); break;
    case KeyMove::right: moveRight(text); break;
    case KeyMove::lineUp: moveLineUp(text); break;
    case KeyMove::lineDown: moveLineDown(text); break;
    case KeyMove::lineStart: moveLineStart(text); break;
    case KeyMove::lineEnd: moveLineEnd(text); break;
    case KeyMove::wordLeft: moveWordLeft(text); break;
    case KeyMove::wordRight: moveWordRight(text); break;
    case KeyMove::textStart: moveTextStart(text); break;
    case KeyMove::textEnd: moveTextEnd(text); break;
    case KeyMove::none: break;
    }
}

// What the slices count, as the analysis has counted it so far.
SliceTotals sliceTotals(const SessionAnalysis& a) {
    return {.counts = {.keystrokes = a.keystrokes(),
                       .textKeys = a.keystrokesOf(KeyClass::text),
                       .removedCharacters = a.removedCharacters(),
                       .pauses = a.pauses(),
                       .pauseTicks = a.pauseTicks()},
            .textLength = a.text().length,
            .elapsedTicks = a.typingTicks()};
}

// An interval is a pause when its seconds, in double precision, reach the threshold; the
// division only grows with the ticks, so the least such tick count decides. The product is
// at most an hour's ticks, so the estimate is within a tick or two of it.
std::uint32_t leastPauseTicks(const LogClock& clock, double thresholdSeconds) {
    auto ticks = static_cast<std::uint32_t>(std::ceil(thresholdSeconds * clock.unitsPerSecond));
    while (secondsOf(clock, ticks) < thresholdSeconds) {
        ++ticks;
    }
    while (ticks > 0 && secondsOf(clock, ticks - 1) >= thresholdSeconds) {
        --ticks;
    }
    return ticks;
}

} // namespace

bool validPauseSeconds(double seconds) {
    return std::isfinite(seconds) && seconds >= minPauseSeconds && seconds <= maxPauseSeconds;
}

SessionAnalysis::SessionAnalysis() : owned(std::make_unique<State>()), state(owned.get()) {}

EntryHeader SessionAnalysis::header() const {
    EntryHeader result = state->header;
    result.creator = state->creator;
    result.participant = state->participant;
    result.language = state->language;
    result.characters = state->characters;
    return result;
}

std::uint64_t SessionAnalysis::unknownKeystrokes() const {
    return std::accumulate(state->wordsTyped.begin(), state->wordsTyped.end(), std::uint64_t{0},
                           [this](std::uint64_t sum, std::uint16_t word) {
                               return sum + (keyKnownIn(state->header.keyTable, word) ? 0u : state->keyCounts[word]);
                           });
}

std::uint64_t SessionAnalysis::keptWordCount() const {
    // Asked once at each threshold: counted once for all of them.
    const std::uint64_t entries = state->keystrokes + state->otherEntries;
    if (state->keptWordsAt != entries) {
        state->keptWords = wordsIn(state->text, state->characters->classes);
        state->keptWordsAt = entries;
    }
    return state->keptWords;
}

namespace {

// The open segment's figures, from the counts since it began.
void settleSegment(SessionAnalysis::State& s) {
    Segment& open = s.segments.back();
    open.keystrokes = s.keystrokes - s.segmentKeystrokesAt;
    open.textKeys = s.classCounts[static_cast<std::size_t>(KeyClass::text)] - s.segmentTextKeysAt;
    if (open.keystrokes > 0) {
        open.typingTicks = s.totalTicks - s.segmentTicksAt;
        open.lastTicks = s.previousTicks;
    }
}

// A segment begins: none of the keystrokes so far are its own.
void beginSegment(SessionAnalysis::State& s) {
    s.segmentKeystrokesAt = s.keystrokes;
    s.segmentTextKeysAt = s.classCounts[static_cast<std::size_t>(KeyClass::text)];
    s.segmentFirstDue = true;
}

// The open segment's first keystroke, its interval counted: the segment's typing time is that
// of the keystrokes after it.
[[gnu::noinline, gnu::cold]] void firstSegmentKeystroke(SessionAnalysis::State& s, std::uint32_t tickCount) {
    s.segments.back().firstTicks = tickCount;
    s.segmentTicksAt = s.totalTicks;
    s.segmentFirstDue = false;
}

} // namespace

std::span<const Segment> SessionAnalysis::segments() const {
    if (!state->segments.empty()) {
        settleSegment(*state);
    }
    return state->segments;
}

std::optional<std::uint32_t> SessionAnalysis::intervalPercentile(std::uint64_t percent) const {
    const std::uint64_t below = counts().intervals;
    if (below == 0) {
        return std::nullopt;
    }
    return state->allIntervals.atRank((percent * below + 99) / 100);
}

AnalysisStart startAnalysis(SessionAnalysis& a, const EntryHeader& header, const AnalysisOptions& options) {
    if (options.laterPauses > options.laterPauseSeconds.size()) {
        return AnalysisStart::thresholdOutOfRange;
    }
    const std::size_t thresholds = options.laterPauses + 1;
    for (std::size_t t = 0; t < thresholds; ++t) {
        if (!validPauseSeconds(t == 0 ? options.pauseThresholdSeconds : options.laterPauseSeconds[t - 1])) {
            return AnalysisStart::thresholdOutOfRange;
        }
    }
    if (options.slices > maxSlices) {
        return AnalysisStart::slicesOutOfRange;
    }
    // An analysis may be started again, as a study's worker does log after log. All starts
    // afresh, but of the key counts only the words typed last time are cleared: zeroing all
    // 65,536 for every log would cost a study more than its small logs' analysis.
    std::vector<std::uint64_t> keyCounts = std::move(a.state->keyCounts);
    for (const std::uint16_t word : a.state->wordsTyped) {
        keyCounts[word] = 0;
    }
    *a.state = SessionAnalysis::State{.keyCounts = {}};
    a.state->keyCounts = std::move(keyCounts);
    a.state->options = options;
    a.state->header = header;
    a.state->creator = std::string(header.creator);
    a.state->participant = std::string(header.participant);
    a.state->language = std::string(header.language);
    a.state->header.creator = {};
    a.state->header.participant = {};
    a.state->header.language = {};
    a.state->header.characters = nullptr;
    a.state->characters = header.characters != nullptr ? header.characters : &cp437Characters();
    MeasureOptions measured{.slices = options.slices,
                            .keepRevisionTexts = options.keepRevisionTexts,
                            .classes = &a.state->characters->classes,
                            .clock = header.clock,
                            .thresholds = thresholds};
    a.state->thresholdCount = thresholds;
    for (std::size_t t = 0; t < thresholds; ++t) {
        ThresholdCounts& counts = a.state->thresholds[t];
        counts.seconds = t == 0 ? options.pauseThresholdSeconds : options.laterPauseSeconds[t - 1];
        counts.pauseTicksAtLeast = leastPauseTicks(header.clock, counts.seconds);
        measured.pauseTicksAtLeast[t] = counts.pauseTicksAtLeast;
        if (t > 0) {
            a.state->sharedBelowTicks = std::min(a.state->sharedBelowTicks, counts.pauseTicksAtLeast);
        }
        if (t > 0 && a.views[t - 1] == nullptr) {
            a.views[t - 1] = std::unique_ptr<SessionAnalysis>(new SessionAnalysis(*a.state, t));
        }
    }
    if (options.keepSegments) {
        a.state->segments.emplace_back();
        beginSegment(*a.state);
    }
    startMeasures(a.state->measures, measured);
    return AnalysisStart::started;
}

namespace {

// Ends the burst with the entry `entry`, 0 for the log's end.
[[gnu::noinline, gnu::cold]] const ProductionBurst* endBurst(ThresholdCounts& c, BurstEnd end, std::uint64_t entry) {
    c.burstEndedBy = entry;
    BurstCounts& b = c.bursts;
    ++b.ends[static_cast<std::size_t>(end)];
    b.characters[static_cast<std::size_t>(end)] += c.burst.characters;
    b.longestCharacters = std::max(b.longestCharacters, c.burst.characters);
    // Field by field: the whole burst copied became a string move (rep movsb) that took longer
    // than the rest of an edited log's keystroke. The open burst's own end is never read, so
    // it is written to the copy alone.
    ProductionBurst& done = c.burstDone;
    done.number = c.burst.number;
    done.first = c.burst.first;
    done.ticks = c.burst.ticks;
    done.characters = c.burst.characters;
    done.end = end;
    return &c.burstDone;
}

// A keystroke as each threshold takes it, as values: one in memory would be stored and read
// back every keystroke. The interval is 0 for the first keystroke, which has none.
struct ThresholdStep {
    std::uint32_t interval = 0;
    bool open = false; // the keystroke before was a text key
    KeyClass keyClass = KeyClass::other;
};

[[gnu::noinline, gnu::cold]] const ProductionBurst* startBurst(ThresholdCounts& c, bool open,
                                                              std::uint64_t entry, std::uint32_t tickCount,
                                                              std::uint64_t elapsedTicks) {
    const ProductionBurst* ended = open ? endBurst(c, BurstEnd::pause, entry) : nullptr;
    c.burst = {.number = ++c.bursts.count,
               .first = {.entry = entry, .tickCount = tickCount, .elapsedTicks = elapsedTicks},
               .ticks = 0,
               .characters = 1};
    return ended;
}

// A keystroke at one threshold: whether its interval is a pause, the stretch between pauses it
// is in, and the production burst, a run of text keys that only a pause or another key ends.
// Returns the burst it ended, if any; the rest of the entry's place is for a burst it begins.
[[gnu::always_inline]] inline const ProductionBurst* countAtThreshold(ThresholdCounts& c, ThresholdStep k, bool& pause,
                                                                      std::uint64_t entry, std::uint32_t tickCount,
                                                                      std::uint64_t elapsedTicks) {
    // A threshold is a tick or more, so the first keystroke's interval of 0 is no pause.
    pause = k.interval >= c.pauseTicksAtLeast;
    if (pause) [[unlikely]] {
        ++c.pauses;
        c.pauseTicks += k.interval;
        // A stretch is measured once it ends, not at every keystroke.
        c.longestStretch = std::max(c.longestStretch, c.stretch);
        c.stretch = 0;
        // The first of the longest.
        if (k.interval > c.longestPause) {
            c.longestPause = k.interval;
            c.longestPauseEnd = tickCount;
        }
    }
    ++c.stretch;
    const KeyClass keyClass = k.keyClass;
    const bool open = k.open;
    if (keyClass == KeyClass::text) {
        if (open && !pause) [[likely]] {
            c.burst.ticks += k.interval;
            ++c.burst.characters;
            return nullptr;
        }
        return startBurst(c, open, entry, tickCount, elapsedTicks);
    }
    if (!open) {
        return nullptr;
    }
    const bool revises = keyClass == KeyClass::backspace || keyClass == KeyClass::deleteKey ||
                         keyClass == KeyClass::navigation;
    return endBurst(c, pause ? BurstEnd::pause : revises ? BurstEnd::revision : BurstEnd::other, entry);
}

// The text keys that went on the bursts at every threshold after the first alike, added to
// each of them before anything else happens there.
void addSharedKeys(SessionAnalysis::State& s) {
    for (std::size_t t = 1; t < s.thresholdCount; ++t) {
        ThresholdCounts& c = s.thresholds[t];
        c.stretch += s.sharedKeys;
        c.burst.ticks += s.sharedTicks;
        c.burst.characters += s.sharedKeys;
    }
    s.sharedKeys = 0;
    s.sharedTicks = 0;
}

[[gnu::noinline]] void countEachLaterThreshold(SessionAnalysis::State& s, ThresholdStep k, std::uint64_t entry,
                                               std::uint32_t tickCount) {
    addSharedKeys(s);
    for (std::size_t t = 1; t < s.thresholdCount; ++t) {
        bool pause = false;
        countAtThreshold(s.thresholds[t], k, pause, entry, tickCount, s.totalTicks);
    }
}

// The thresholds after the first, out of the loop that one threshold runs. Their effects are
// made only for the outputs that follow the entries there, from the interval and the entry
// that ended each burst.
[[gnu::noinline]] void countAtLaterThresholds(SessionAnalysis::State& s, ThresholdStep k, std::uint64_t entry,
                                              std::uint32_t tickCount) {
    // Most keys go on the burst at every later threshold: one count for all of them, in a
    // call that saves no registers.
    if (k.open && k.keyClass == KeyClass::text && k.interval < s.sharedBelowTicks) [[likely]] {
        ++s.sharedKeys;
        s.sharedTicks += k.interval;
        return;
    }
    countEachLaterThreshold(s, k, entry, tickCount);
}

// The pauses so far at the thresholds after the first, for the slices.
std::span<const PauseTotals> laterPauses(const SessionAnalysis::State& s,
                                         std::array<PauseTotals, maxPauseThresholds - 1>& into) {
    for (std::size_t t = 1; t < s.thresholdCount; ++t) {
        into[t - 1] = {.pauses = s.thresholds[t].pauses, .pauseTicks = s.thresholds[t].pauseTicks};
    }
    return std::span<const PauseTotals>(into).first(s.thresholdCount - 1);
}

[[gnu::noinline]] void markThresholds(const SessionAnalysis& a, SessionAnalysis::State& s) {
    std::array<PauseTotals, maxPauseThresholds - 1> later{};
    markSlices(s.measures, sliceTotals(a), laterPauses(s, later));
}

// Where a logger's number says the cursor stands, within the text: one beyond it is cut to it
// and counted with the lengths that disagree.
std::size_t withinText(SessionAnalysis::State& s, std::uint64_t position, bool& disagrees) {
    if (position > s.text.length) {
        disagrees = true;
        return s.text.length;
    }
    return static_cast<std::size_t>(position);
}

// Takes the range a key replaced out of the text, clamped to it, and leaves the cursor at its
// start; the removed characters go to `removedText` when revision texts are kept.
TextRange removeReplaced(SessionAnalysis::State& s, const TextRange& replaced, bool& disagrees) {
    const std::size_t from = withinText(s, replaced.start, disagrees);
    const std::size_t to = std::max(from, withinText(s, replaced.end, disagrees));
    s.removedText.clear();
    s.text.cursor = from;
    removeText(s.text, to - from, s.options.keepRevisionTexts ? &s.removedText : nullptr);
    return {from, to};
}

} // namespace

// The analysis' steps, which reach its state.
struct SessionAnalysis::Steps {
    // Text the logger put in without keys: no keystroke, no interval.
    [[gnu::noinline, gnu::cold]] static void placeText(SessionAnalysis& a, const Entry& entry, EntryEffect& effect) {
        SessionAnalysis::State& s = *a.state;
        effect = {};
        ++s.otherEntries;
        ++s.placedEntries;
        bool disagrees = false;
        EntryEdit& edit = s.edit;
        edit = {};
        if (entry.logged != nullptr && entry.logged->replaces) {
            const TextRange removed = removeReplaced(s, entry.logged->replaced, disagrees);
            edit.at = removed.start;
            edit.removed = removed.end - removed.start;
            edit.removedText = s.removedText;
        } else {
            edit.at = withinText(s, entry.logged != nullptr ? entry.logged->position : s.text.cursor, disagrees);
            s.text.cursor = static_cast<std::size_t>(edit.at);
        }
        s.logger.lengthMismatches += disagrees ? 1u : 0u;
        insertText(s.text, entry.text);
        edit.inserted = entry.text;
        textChangedWithoutKey(s.measures);
        effect.edit = &edit;
        effect.cursorBefore = edit.at;
        effect.entry = s.keystrokes + s.otherEntries;
        effect.elapsedTicks = s.totalTicks;
        effect.typedCharacters = a.keystrokesOf(KeyClass::text);
        effect.textLength = s.text.length;
        effect.cursor = s.text.cursor;
    }

    // Before a key of a log that follows the document: the logger's length and position against
    // the text's, and the move no key made. Returns whether the cursor was moved.
    [[gnu::noinline]] static bool followLogger(SessionAnalysis::State& s, const Entry& entry) {
        // A time that went down gives an interval of 0, counted.
        if (s.keystrokes > 0 && runsBackwards(s.header.clock, s.previousTicks, entry.tickCount)) {
            ++s.logger.clockBackwards;
        }
        const LoggedEdit& logged = *entry.logged;
        bool disagrees = logged.hasLength && logged.length != static_cast<std::int64_t>(s.text.length);
        bool moved = false;
        if (logged.hasPosition) {
            disagrees = disagrees || logged.beyondStart;
            const std::size_t position = withinText(s, logged.position, disagrees);
            if (position != s.text.cursor) {
                s.text.cursor = position;
                ++s.logger.unloggedMoves;
                moved = true;
            }
        }
        s.logger.lengthMismatches += disagrees ? 1u : 0u;
        return moved;
    }

    // The rest of a key of a log that follows the document, once its interval is counted: the
    // move no key made ends what a move ends, and an edit of more than one character at the
    // cursor is done here. Returns whether the keystroke is done; if not, it is a key's own.
    [[gnu::noinline]] static bool loggedEdit(SessionAnalysis& a, const Entry& entry, EntryEffect& effect,
                                             MeasuredKeystroke& k, bool moved) {
        SessionAnalysis::State& s = *a.state;
        effect.earlierRevisionEnded = nullptr;
        effect.edit = nullptr;
        if (moved) {
            movedWithoutKey(s.measures, effect);
        }
        const LoggedEdit& logged = *entry.logged;
        if (logged.paste) {
            ++s.logger.pastes;
            s.logger.pastedCharacters += entry.text.size();
        }
        const bool textRun = s.measures.textRunGoesOn() && entry.action.keyClass == KeyClass::text;
        if (!logged.replaces && !entry.typesText && !textRun) {
            endTextRun(s.measures);
            return false;
        }
        const KeyAction action = entry.action;
        const char first = entry.text.empty() ? action.character : entry.text.front();
        const PausePlace place =
            locateKeystroke(s.measures, s.text, action.keyClass, s.characters->classes[static_cast<unsigned char>(first)]);
        MeasuredEdit edit{.at = s.text.cursor, .inserted = entry.text, .replaces = logged.replaces};
        if (logged.replaces) {
            bool disagrees = false;
            const TextRange removed = removeReplaced(s, logged.replaced, disagrees);
            s.logger.lengthMismatches += disagrees ? 1u : 0u;
            edit.at = removed.start;
            edit.removed = removed.end - removed.start;
            edit.removedText = s.removedText;
        }
        insertText(s.text, entry.text);
        EntryEdit& record = s.edit;
        record = {.at = edit.at, .removed = edit.removed, .removedText = edit.removedText, .inserted = edit.inserted};
        effect.removed = edit.removed > 0;
        effect.removedCharacter = -1;
        effect.typedCharacters = a.keystrokesOf(KeyClass::text);
        effect.textLength = s.text.length;
        effect.cursor = s.text.cursor;
        effect.cursorBefore = k.cursor;
        k.removed = edit.removed > 0;
        measureEdit(s.measures, k, place, edit, effect, record);
        effect.edit = &record;
        if (s.measures.markDue()) {
            markThresholds(a, s);
        }
        return true;
    }

    // A keystroke. `Logged`: of a log that follows the document, with what its logger says;
    // the other, every Typtra keystroke's, is the loop's own, inlined, with none of that.
    // `Effect`: an output follows the entries, so the effect is written; without one the
    // keystroke is only counted, and `effect` is left alone.
    template <bool Logged, bool Effect>
    [[gnu::always_inline]] static inline void analyzeKeystroke(SessionAnalysis& a, const Entry& entry,
                                                               EntryEffect& effect) {
        static_assert(Effect || !Logged, "a logged keystroke's edit is told through its effect");
        // Held once: the text's stores could be taken to change the analysis' pointer.
        SessionAnalysis::State& s = *a.state;
        bool moved = false;
        if constexpr (Logged) {
            moved = followLogger(s, entry);
        }
        // Worked out in locals and written to the effect once: the effect is only written, never
        // read back, and every field is written, so it needs no clearing first.
        const std::uint16_t keyWord = entry.key;
        const KeyAction action = entry.action;
        MeasuredKeystroke k{.cursor = s.text.cursor,
                            .length = s.text.length,
                            .tickCount = entry.tickCount,
                            .timed = s.keystrokes > 0,
                            .action = action,
                            .typed = s.characters->classes[static_cast<unsigned char>(action.character)]};
        if (k.timed) [[likely]] {
            const std::uint32_t d = unitsBetween(s.header.clock, s.previousTicks, entry.tickCount);
            k.interval = d;
            s.totalTicks += d;
        }
        ++s.keystrokes;
        s.previousTicks = entry.tickCount;
        if (s.segmentFirstDue) [[unlikely]] {
            firstSegmentKeystroke(s, entry.tickCount);
        }

        if (s.keyCounts[keyWord]++ == 0) {
            s.wordsTyped.push_back(keyWord);
        }
        ++s.classCounts[static_cast<std::size_t>(action.keyClass)];
        const std::uint64_t number = s.keystrokes + s.otherEntries;
        // What depends on the threshold, at the first and then at the rest.
        const ThresholdStep step{.interval = k.interval,
                                 .open = s.measures.burstOpen(),
                                 .keyClass = action.keyClass};
        k.entry = number;
        k.elapsedTicks = s.totalTicks;
        bool pause = false;
        const ProductionBurst* burstEnded =
            countAtThreshold(s.thresholds[0], step, pause, number, entry.tickCount, s.totalTicks);
        if (s.thresholdCount > 1) [[unlikely]] {
            countAtLaterThresholds(s, step, number, entry.tickCount);
        }
        if constexpr (Effect) {
            effect.burstEnded = burstEnded;
            effect.keystroke = true;
            effect.action = action;
            effect.interval = k.timed ? std::optional<std::uint32_t>{k.interval} : std::nullopt;
            effect.pause = pause;
            effect.entry = number;
            effect.elapsedTicks = s.totalTicks;
            effect.location = std::nullopt;
            effect.revisionEnded = nullptr;
            effect.revisionBegun = 0;
        }
        // Only a logger's keys set the effect's second revision and its edit: theirs clear them.
        if constexpr (Logged) {
            if (loggedEdit(a, entry, effect, k, moved)) {
                return;
            }
        }
        const bool keepRemoved = s.options.keepRevisionTexts || s.options.keepRemovedCharacters;
        const PausePlace located = locateKeystroke(s.measures, s.text, action.keyClass, k.typed);
        if (action.keyClass == KeyClass::text) {
            // Measured before the character goes in, since measuring reads nothing of the text:
            // a store into the text's bytes may alias anything, and all the measures held in
            // registers would be loaded again after it.
            measureKeystroke<Effect>(s.measures, k, located, effect);
            insertCharacter(s.text, action.character);
        } else {
            switch (action.keyClass) {
            case KeyClass::backspace:
                if (keepRemoved && s.text.cursor > 0) {
                    k.removedCharacter = characterAt(s.text, s.text.cursor - 1);
                }
                k.removed = removeBeforeCursor(s.text);
                break;
            case KeyClass::deleteKey:
                if (keepRemoved) {
                    k.removedCharacter = characterAt(s.text, s.text.cursor);
                }
                k.removed = removeAtCursor(s.text);
                break;
            case KeyClass::navigation:
                navigate(s.text, action.move);
                break;
            case KeyClass::text:
            case KeyClass::other:
                break;
            }
            measureKeystroke<Effect>(s.measures, k, located, effect);
        }
        if constexpr (Effect) {
            effect.removed = k.removed;
            effect.removedCharacter = k.removed ? k.removedCharacter : -1;
            effect.typedCharacters = s.classCounts[static_cast<std::size_t>(KeyClass::text)];
            effect.textLength = s.text.length;
            effect.cursor = s.text.cursor;
            effect.cursorBefore = k.cursor;
        }
        if (s.measures.markDue()) {
            markThresholds(a, s);
        }
    }

    [[gnu::noinline]] static void analyzeLoggedKeystroke(SessionAnalysis& a, const Entry& entry, EntryEffect& effect) {
        analyzeKeystroke<true, true>(a, entry, effect);
    }

    // A comment: the segment it begins.
    [[gnu::noinline, gnu::cold]] static void addComment(SessionAnalysis& a, Entry entry) {
        SessionAnalysis::State& s = *a.state;
        ++s.otherEntries;
        if (s.options.keepSegments) {
            settleSegment(s);
            s.segments.push_back({.comment = std::string(entry.text)});
            beginSegment(s);
        }
    }

    // Text placed by the logger and a logger's keys tell their edits through the effect, so
    // where no output follows the entries one is made for them, out of the loop, and dropped.
    // These take the entry by value, as addComment does, so that the loop's own need not be in
    // memory.
    // cppcheck-suppress passedByValue
    [[gnu::noinline, gnu::cold]] static void placeTextUnfollowed(SessionAnalysis& a, Entry entry) {
        EntryEffect unused;
        placeText(a, entry, unused);
    }

    // cppcheck-suppress passedByValue
    [[gnu::noinline, gnu::cold]] static void analyzeLoggedUnfollowed(SessionAnalysis& a, Entry entry) {
        EntryEffect unused;
        analyzeKeystroke<true, true>(a, entry, unused);
    }

    // `effect` is written only with `Effect`.
    template <bool Effect>
    [[gnu::always_inline]] static inline void analyze(SessionAnalysis& a, const Entry& entry, EntryEffect& effect) {
        if (entry.kind != EntryKind::keystroke) [[unlikely]] {
            if (entry.kind == EntryKind::placed) {
                if constexpr (Effect) {
                    return placeText(a, entry, effect);
                } else {
                    return placeTextUnfollowed(a, entry);
                }
            }
            addComment(a, entry);
            if constexpr (Effect) {
                effect = {};
                effect.entry = a.state->keystrokes + a.state->otherEntries;
                effect.elapsedTicks = a.state->totalTicks;
                effect.typedCharacters = a.keystrokesOf(KeyClass::text);
                effect.textLength = a.state->text.length;
                effect.cursor = a.state->text.cursor;
                effect.cursorBefore = a.state->text.cursor;
            }
            return;
        }
        if (entry.logged != nullptr) [[unlikely]] {
            if constexpr (Effect) {
                return analyzeLoggedKeystroke(a, entry, effect);
            } else {
                return analyzeLoggedUnfollowed(a, entry);
            }
        }
        analyzeKeystroke<false, Effect>(a, entry, effect);
    }
};

void analyzeEntry(SessionAnalysis& a, const Entry& entry, EntryEffect& effect) {
    SessionAnalysis::Steps::analyze<true>(a, entry, effect);
}

void countEntry(SessionAnalysis& a, const Entry& entry) {
    // Never written, so never stored: the analysis without an effect leaves it alone.
    EntryEffect unused;
    SessionAnalysis::Steps::analyze<false>(a, entry, unused);
}

// The analysis is written through the state it points to, which a const one would not allow.
// cppcheck-suppress constParameter
void noteIgnoredEvents(SessionAnalysis& a, std::span<const std::pair<std::string, std::uint64_t>> events) {
    a.state->ignoredEvents.assign(events.begin(), events.end());
}

void thresholdEffect(const SessionAnalysis& a, std::size_t t, EntryEffect& effect) {
    // Any other entry has no pause and ends no burst at any threshold.
    if (effect.keystroke && t > 0) {
        const ThresholdCounts& c = a.state->thresholds[t];
        effect.pause = effect.interval.has_value() && *effect.interval >= c.pauseTicksAtLeast;
        effect.burstEnded = c.burstEndedBy == effect.entry ? &c.burstDone : nullptr;
    }
}

void thresholdEnd(const SessionAnalysis& a, std::size_t t, AnalysisEnd& end) {
    end.burstEnded = a.state->thresholds[t].burstEndedByLog;
}

AnalysisEnd finishAnalysis(SessionAnalysis& a) {
    SessionAnalysis::State& s = *a.state;
    if (!s.segments.empty()) {
        settleSegment(s);
    }
    addSharedKeys(s);
    // The burst still open ends with the log, at every threshold.
    const bool open = s.measures.burstOpen();
    for (std::size_t t = 0; t < s.thresholdCount; ++t) {
        ThresholdCounts& c = s.thresholds[t];
        c.burstEndedByLog = open ? endBurst(c, BurstEnd::end, 0) : nullptr;
    }
    EntryEffect events;
    std::array<PauseTotals, maxPauseThresholds - 1> later{};
    finishMeasures(s.measures, sliceTotals(a), laterPauses(s, later), events);
    // The outputs read the text whole from here on, a chunk at a time.
    closeGaps(s.text);
    // Every interval is in one place; those below a threshold are the least of them.
    s.allIntervals.reset();
    for (std::size_t p = 0; p < pausePlaceCount; ++p) {
        s.allIntervals.merge(s.measures.place(static_cast<PausePlace>(p)));
    }
    for (std::size_t t = 0; t < s.thresholdCount; ++t) {
        ThresholdCounts& c = s.thresholds[t];
        c.intervals = s.allIntervals.count() - c.pauses;
        c.intervalTicks = 0;
        s.allIntervals.forEach([&](std::uint32_t ticks, std::uint64_t n) {
            c.intervalTicks += ticks < c.pauseTicksAtLeast ? std::uint64_t{ticks} * n : 0;
        });
    }
    return {s.thresholds[0].burstEndedByLog, events.revisionEnded, s.measures.slicesLost()};
}

SessionFigures sessionFigures(const SessionAnalysis& a) {
    SessionFigures f;
    const std::uint64_t totalTicks = a.typingTicks();
    f.typingSeconds = a.seconds(totalTicks);
    f.activeSeconds = a.seconds(totalTicks - a.pauseTicks());
    f.textCharacters = a.text().length;
    f.textLines = a.text().length == 0 ? 0 : a.text().newlines + 1;
    if (totalTicks > 0) {
        const double minutes = a.seconds(totalTicks) / 60.0;
        f.keystrokesPerMinute = static_cast<double>(a.keystrokes()) / minutes;
        f.wpmTyped = static_cast<double>(a.keystrokesOf(KeyClass::text)) / 5.0 / minutes;
        f.wpmKept = static_cast<double>(f.textCharacters) / 5.0 / minutes;
    }
    f.pauseSeconds = a.seconds(a.pauseTicks());
    f.longestPauseSeconds = a.seconds(a.longestPauseTicks());
    if (a.pauses() > 0) {
        f.longestPauseAt = a.longestPauseEndTicks();
    }
    f.bursts = a.keystrokes() == 0 ? 0 : a.pauses() + 1;
    if (f.bursts > 0) {
        f.meanBurstKeystrokes = static_cast<double>(a.keystrokes()) / static_cast<double>(f.bursts);
    }
    if (a.intervals() > 0) {
        f.medianIntervalSeconds = a.seconds(*a.intervalPercentile(50));
        f.p90IntervalSeconds = a.seconds(*a.intervalPercentile(90));
        f.meanIntervalSeconds = a.seconds(a.intervalTicksTotal()) / static_cast<double>(a.intervals());
    }
    if (const std::uint64_t typed = a.keystrokesOf(KeyClass::text); typed > 0) {
        f.productProcessRatio = static_cast<double>(f.textCharacters) / static_cast<double>(typed);
    }
    return f;
}

} // namespace typvue
