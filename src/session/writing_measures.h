// The measures writing research reports, kept by the session analysis as the keystrokes go by:
// where each interval falls in the text, the revisions, and the session in equal slices of
// typing time. What depends on the pause threshold (the production bursts, the slices' pauses)
// is counted by the analysis at each of its thresholds. Counts are bounded; a revision's
// text and the slices' record of the keystrokes are kept only when an output asks for them.
#pragma once

#include "clock/log_clock.h"
#include "keys/key_names.h"
#include "log/log_characters.h"
#include "session/text_model.h"
#include "session/tick_histogram.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

enum class PauseLocation : std::uint8_t { withinWord, word, sentence, paragraph, revision, navigation, other };
inline constexpr std::size_t pauseLocationCount = 7;

// A location refined as the field splits it: before or after a word or sentence, the end or
// the start of a paragraph. Every place lies in one location.
enum class PausePlace : std::uint8_t {
    withinWord,
    wordEnd,
    wordStart,
    betweenWords,
    sentenceEnd,
    sentenceGap,
    sentenceStart,
    paragraphEnd,
    paragraphStart,
    revision,
    navigation,
    other,
};
inline constexpr std::size_t pausePlaceCount = 12;

consteval PauseLocation locationByRule(PausePlace place) {
    switch (place) {
    case PausePlace::withinWord: return PauseLocation::withinWord;
    case PausePlace::wordEnd:
    case PausePlace::wordStart:
    case PausePlace::betweenWords: return PauseLocation::word;
    case PausePlace::sentenceEnd:
    case PausePlace::sentenceGap:
    case PausePlace::sentenceStart: return PauseLocation::sentence;
    case PausePlace::paragraphEnd:
    case PausePlace::paragraphStart: return PauseLocation::paragraph;
    case PausePlace::revision: return PauseLocation::revision;
    case PausePlace::navigation: return PauseLocation::navigation;
    case PausePlace::other: break;
    }
    return PauseLocation::other;
}

// Every keystroke asks, so looked up rather than switched on.
inline constexpr auto placeLocations = []() consteval {
    std::array<PauseLocation, pausePlaceCount> table{};
    for (std::size_t p = 0; p < pausePlaceCount; ++p) {
        table[p] = locationByRule(static_cast<PausePlace>(p));
    }
    return table;
}();

constexpr PauseLocation locationOf(PausePlace place) {
    return placeLocations[static_cast<std::size_t>(place)];
}

enum class BurstEnd : std::uint8_t { pause, revision, other, end };
inline constexpr std::size_t burstEndCount = 4;

// Where an entry stands in the log: its number (comments counted), its tick count and the
// typing time since the first keystroke.
struct EntryPlace {
    std::uint64_t entry = 0;
    std::uint32_t tickCount = 0;
    std::uint64_t elapsedTicks = 0;
};

struct ProductionBurst {
    std::uint64_t number = 0;
    EntryPlace first;
    std::uint64_t ticks = 0; // the intervals between its keystrokes
    std::uint64_t characters = 0;
    BurstEnd end = BurstEnd::end;
};

struct Revision {
    std::uint64_t number = 0;
    bool deletion = false;
    bool leadingEdge = false;
    EntryPlace first;
    std::optional<std::uint32_t> intervalBefore; // none for the log's first keystroke
    std::uint64_t position = 0;                  // the cursor before its first keystroke
    std::uint64_t characters = 0;
    std::string text; // code page 437 in text order; empty unless kept
};

// What the slices count, and sum: a slice's own counts, or all of them up to a keystroke.
struct SliceCounts {
    std::uint64_t keystrokes = 0;
    std::uint64_t textKeys = 0;
    std::uint64_t removedCharacters = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;

    SliceCounts& operator+=(const SliceCounts& other) {
        keystrokes += other.keystrokes;
        textKeys += other.textKeys;
        removedCharacters += other.removedCharacters;
        pauses += other.pauses;
        pauseTicks += other.pauseTicks;
        return *this;
    }
    SliceCounts& operator-=(const SliceCounts& other) {
        keystrokes -= other.keystrokes;
        textKeys -= other.textKeys;
        removedCharacters -= other.removedCharacters;
        pauses -= other.pauses;
        pauseTicks -= other.pauseTicks;
        return *this;
    }
};

struct TimeSlice {
    double startSeconds = 0;
    double endSeconds = 0;
    SliceCounts counts;
    std::uint64_t textLength = 0; // after its last keystroke
};

// The counts up to a keystroke, with the text's length and the typing time after it.
struct SliceTotals {
    SliceCounts counts;
    std::uint64_t textLength = 0;
    std::uint64_t elapsedTicks = 0;
};

// The pause thresholds one analysis counts at once.
inline constexpr std::size_t maxPauseThresholds = 8;

// The pauses up to a keystroke at one threshold, for the slices.
struct PauseTotals {
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
};

inline constexpr std::uint32_t maxSlices = 1000;
inline constexpr std::uint32_t defaultSlices = 10;

// What a location's or a place's intervals give at one threshold, worked out from all of
// them; the optionals are none where there is nothing to take them of.
struct PauseStatistics {
    std::uint64_t intervals = 0; // below the threshold
    std::optional<std::uint32_t> medianTicks;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
    std::optional<std::uint32_t> pauseMedianTicks;
    std::optional<double> pauseSdSeconds; // of two pauses or more
    std::optional<std::uint32_t> longestPauseTicks;
    std::uint64_t allIntervals = 0; // pauses included
    std::uint64_t allTicks = 0;
    std::optional<std::uint32_t> allMedianTicks;
};
PauseStatistics pauseStatistics(const TickHistogram& intervals, std::uint32_t pauseTicksAtLeast, const LogClock& clock);

struct BurstCounts {
    std::uint64_t count = 0;
    std::array<std::uint64_t, burstEndCount> ends{};
    std::array<std::uint64_t, burstEndCount> characters{}; // summed per end
    std::uint64_t longestCharacters = 0;
};

struct RevisionCounts {
    std::uint64_t deletions = 0;
    std::uint64_t leadingEdgeDeletions = 0;
    std::uint64_t insertions = 0;
    std::uint64_t charactersDeleted = 0;
    std::uint64_t charactersInserted = 0;
};

// The counts and the record's size after every `markEvery` keystrokes. A block between two
// marks that no slice starts inside is counted from the marks alone, so only the few blocks
// where slices meet are read back keystroke by keystroke.
struct SliceMark {
    std::uint64_t recordAt = 0; // the record's bytes so far, those in the file included
    SliceTotals totals;
};

// Every keystroke's step in typing time and what it did, a byte or so each, for the slices
// worked out once the typing time is known. Past a megabyte it goes to a temporary file, so
// memory stays bounded at any log size.
struct KeystrokeRecord {
    // The buffer, and all of it when no file can be had. Of char8_t, which aliases nothing else:
    // a store of unsigned char bytes may change any field, and every keystroke's measures and
    // text model would read theirs again after it.
    std::vector<char8_t> bytes;
    std::size_t used = 0;
    int spillFd = -1;
    std::uint64_t spilled = 0; // bytes in the file
    bool inMemory = false;     // no file could take the record, so memory holds the rest
    bool lost = false;         // the file could not be read back
    // Bounded: when they fill up, every other mark goes and the blocks double.
    std::vector<SliceMark> marks;
    // The pauses at the further thresholds at each mark, thresholds - 1 of them a mark.
    std::vector<PauseTotals> laterPauses;
    std::uint64_t markEvery = 0;
    std::uint64_t untilMark = 0; // keystrokes until the next mark
};

struct MeasureOptions {
    std::uint32_t slices = 0; // 0: no slices
    bool keepRevisionTexts = false;
    // The log's characters' classes, for the location rules; the table may grow as the log
    // is read, so they are read where the table keeps them.
    const CharacterClasses* classes = &cp437Characters().classes;
    LogClock clock = tickClock;
    // The fewest ticks of a pause at each threshold, the first the slices' own.
    std::array<std::uint32_t, maxPauseThresholds> pauseTicksAtLeast{};
    std::size_t thresholds = 1;
};

// An entry's edit when it is more than one character at the cursor: a replacement, a paste, a
// key that typed several characters, or text placed without keys. Characters [at, at +
// removed) went first, then `inserted` came in at `at`; the cursor ends after it.
struct EntryEdit {
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
    std::string_view removedText; // the removed characters, when the options keep them
    std::string_view inserted;
    std::uint64_t removedIn = 0;  // the revision the removal is, 0 for none
    std::uint64_t insertedIn = 0; // the revision the new text is in, 0 for none
    bool removalBegun = false;    // removedIn began with this entry
    bool insertionBegun = false;  // insertedIn began with this entry
    std::uint64_t underWay = 0;   // the revision still under way after the entry, 0 for none
};

// What one entry did, for the consumers that follow the log entry by entry. The counts are
// those after the entry.
struct EntryEffect {
    bool keystroke = false; // false for a comment
    KeyAction action;       // what the keystroke's word does, as the key table has it
    std::optional<std::uint32_t> interval; // none for a comment and the first keystroke
    bool pause = false;                    // the interval reaches the threshold
    bool removed = false;                  // a Backspace or Delete took a character
    int removedCharacter = -1;             // the byte it took, when the options keep it
    std::uint64_t elapsedTicks = 0;        // typing time so far, the sum of the intervals
    std::uint64_t typedCharacters = 0;     // text keys so far
    std::uint64_t textLength = 0;
    std::uint64_t cursor = 0;              // after the entry's edit
    std::uint64_t cursorBefore = 0;        // before it
    std::uint64_t entry = 0;               // the entry's number in the log, comments counted
    // Where the interval falls, for a keystroke that has one.
    std::optional<PauseLocation> location;
    PausePlace place = PausePlace::other; // the location's refinement, when it has one
    // What this keystroke completed; valid until the next entry is analysed.
    const ProductionBurst* burstEnded = nullptr;
    const Revision* revisionEnded = nullptr;
    std::uint64_t revisionBegun = 0; // the number of a revision this keystroke begins, or 0
    // When two revisions ended with this entry (one before a replacement, and its removal),
    // the first; revisionEnded is the second.
    const Revision* earlierRevisionEnded = nullptr;
    const EntryEdit* edit = nullptr; // null for a key's own edit of one character at the cursor
};

// A keystroke as the measures take it: what stood before its edit and what it did, handed
// over as values, since reading them back from the effect just written stalls every keystroke.
struct MeasuredKeystroke {
    std::size_t cursor = 0; // before the edit
    std::size_t length = 0;
    int removedCharacter = -1; // when kept: the byte a Backspace or Delete took
    std::uint32_t tickCount = 0;
    std::uint32_t interval = 0; // 0 for the first keystroke, which has none
    std::uint64_t entry = 0;    // its number in the log, comments counted
    std::uint64_t elapsedTicks = 0; // typing time after it
    bool timed = false;         // it has an interval
    bool removed = false;
    KeyAction action;
    CharacterClass typed = CharacterClass::other; // a text key's character's
};

// The measures' own state: only writing_measures.cpp reads or writes it.
struct MeasuresState {
    MeasureOptions options;
    // Every interval, pauses included, per place as the keystrokes go and per location once
    // finished: the threshold only decides how they are read.
    // The places' histograms are read through place(), which counts the batch below first.
    mutable std::array<TickHistogram, pausePlaceCount> places;
    std::array<TickHistogram, pauseLocationCount> locations;
    // The latest intervals below TickHistogram::denseTicks, each as its place << 12 | ticks,
    // counted into the places a batch at a time. Counted at once, each keystroke's slot would
    // wait on its place, looked up from the text before it, and the next keystroke's on that
    // store whenever both fall on one slot, as steady typing's do again and again.
    mutable std::array<std::uint16_t, 256> batched{};
    mutable std::uint32_t batchedCount = 0;
    std::uint64_t wordsTyped = 0;
    RevisionCounts revisions;
    // The text before the cursor, as far as locations need it; kept up to date by typing and
    // looked up again after a move or a removal.
    bool contextKnown = false;
    std::uint8_t context = 0; // the location rules' view of it

    // The last keystroke was a text key: a production burst is open at every threshold.
    bool burstOpen = false;
    enum class Revising : std::uint8_t { none, deleting, inserting } revising = Revising::none;
    std::uint64_t revisionsNumbered = 0;
    Revision revision;
    // The characters a deletion's Backspaces took, in the order taken: they go before its text,
    // reversed, once it ends, since putting each at the front would cost its length.
    std::string backspaced;
    Revision revisionDone;
    Revision earlierDone; // the first of two revisions ended by one entry
    // A run of text keystrokes begun at the text's end, and so no insertion, goes on past a
    // move no key made: its keys typed elsewhere are still no insertion.
    bool runGoesOn = false;
    KeystrokeRecord record;
    std::array<std::vector<TimeSlice>, maxPauseThresholds> slices; // a threshold's own
};

class WritingMeasures;

// Counts the batched intervals into their places.
void countBatched(const MeasuresState& measures);

void startMeasures(WritingMeasures& measures, const MeasureOptions& options);
// Where a keystroke's interval falls, from the text before it; call before its edit.
// `typed` is the class of a text key's character.
PausePlace locateKeystroke(WritingMeasures& measures, TextModel& text, KeyClass keyClass, CharacterClass typed);
// Counts the keystroke the effect tells of, after its edit, and adds what it completed to the
// effect; without `Effect` (no output follows the entries) the effect is left alone.
template <bool Effect>
void measureKeystroke(WritingMeasures& into, const MeasuredKeystroke& k, PausePlace place,
                      EntryEffect& effect);
// What a keystroke's edit of several characters did, for measureEdit.
struct MeasuredEdit {
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
    std::string_view removedText; // when the options keep revision texts
    std::string_view inserted;
    bool replaces = false;        // a replacement: its new text is an insertion wherever it is
};
// Counts a keystroke whose edit is `edit`, as measureKeystroke does a key's own: the removal of
// a replacement is a deletion of its own and its new text an insertion; typed or pasted text
// counts all its characters. Fills `record` with the revisions the edit is in.
void measureEdit(WritingMeasures& into, const MeasuredKeystroke& k, PausePlace place,
                 const MeasuredEdit& edit, EntryEffect& effect, EntryEdit& record);
// The cursor was moved without a key before the keystroke about to be measured: that ends the
// burst and the revision under way, as a navigation key would, and the text before the cursor
// must be looked up again. Call before locating the keystroke.
void movedWithoutKey(WritingMeasures& measures, EntryEffect& effect);
// The text changed without a keystroke (text placed by the logger): only the text before the
// cursor must be looked up again.
void textChangedWithoutKey(WritingMeasures& measures);
// A keystroke other than a text key ends the run a move no key made did not end.
void endTextRun(WritingMeasures& measures);
// Counts a mark for the slices; call when markDue() says so, after the keystroke. `later` are
// the pauses at the further thresholds.
void markSlices(WritingMeasures& measures, const SliceTotals& totals, std::span<const PauseTotals> later);
// Ends the revision the last keystroke left open and works the slices out from the totals, at
// every threshold.
void finishMeasures(WritingMeasures& into, const SliceTotals& totals, std::span<const PauseTotals> later,
                    EntryEffect& ended);

// The measures, kept by their own functions above; the analysis and the outputs read them here.
class WritingMeasures {
public:
    // Once finished.
    const TickHistogram& location(PauseLocation where) const {
        return state.locations[static_cast<std::size_t>(where)];
    }
    const TickHistogram& place(PausePlace where) const {
        countBatched(state);
        return state.places[static_cast<std::size_t>(where)];
    }
    // Text keys that began a word: a word character typed where the one before was not.
    std::uint64_t wordsTyped() const { return state.wordsTyped; }
    // A production burst is open: the last keystroke was a text key.
    bool burstOpen() const { return state.burstOpen; }
    const RevisionCounts& revisions() const { return state.revisions; }
    // Once finished: those at the threshold `t`.
    std::span<const TimeSlice> slices(std::size_t t) const { return state.slices[t]; }
    bool slicesLost() const { return state.record.lost; }
    // A run of text keystrokes that is no insertion goes on after a move no key made.
    bool textRunGoesOn() const { return state.runGoesOn; }
    // Counts a keystroke towards the next mark for the slices: true when the mark is due.
    bool markDue() { return --state.record.untilMark == 0; }

private:
    friend void startMeasures(WritingMeasures&, const MeasureOptions&);
    friend PausePlace locateKeystroke(WritingMeasures&, TextModel&, KeyClass, CharacterClass);
    template <bool Effect>
    friend void measureKeystroke(WritingMeasures&, const MeasuredKeystroke&, PausePlace, EntryEffect&);
    friend void measureEdit(WritingMeasures&, const MeasuredKeystroke&, PausePlace, const MeasuredEdit&,
                            EntryEffect&, EntryEdit&);
    friend void movedWithoutKey(WritingMeasures&, EntryEffect&);
    friend void textChangedWithoutKey(WritingMeasures&);
    friend void endTextRun(WritingMeasures&);
    friend void markSlices(WritingMeasures&, const SliceTotals&, std::span<const PauseTotals>);
    friend void finishMeasures(WritingMeasures&, const SliceTotals&, std::span<const PauseTotals>, EntryEffect&);
    MeasuresState state;
};

// The words of a text: its maximal runs of word characters.
std::uint64_t wordsIn(const TextModel& text, const CharacterClasses& classes);

// The characters of all production bursts, whatever ended them.
std::uint64_t burstCharacters(const BurstCounts& bursts);

} // namespace typvue
