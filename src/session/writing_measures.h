// The measures writing research reports, kept by the session analysis as the keystrokes go by:
// where each interval falls in the text, the production bursts and what ended them, the
// revisions, and the session in equal slices of typing time. Counts are bounded; a revision's
// text and the slices' record of the keystrokes are kept only when an output asks for them.
#pragma once

#include "keys/key_names.h"
#include "session/text_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

enum class PauseLocation : std::uint8_t { withinWord, word, sentence, paragraph, revision, navigation, other };
inline constexpr std::size_t pauseLocationCount = 7;
std::string_view pauseLocationName(PauseLocation location);

enum class BurstEnd : std::uint8_t { pause, revision, other, end };
inline constexpr std::size_t burstEndCount = 4;
std::string_view burstEndName(BurstEnd end);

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

struct TimeSlice {
    double startSeconds = 0;
    double endSeconds = 0;
    std::uint64_t keystrokes = 0;
    std::uint64_t textKeys = 0;
    std::uint64_t removedCharacters = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
    std::uint64_t textLength = 0;
};

inline constexpr std::uint32_t maxSlices = 1000;
inline constexpr std::uint32_t defaultSlices = 10;

// The intervals charged to one location: those below the threshold per tick, for the median,
// and the pauses' count and ticks.
struct LocationCounts {
    std::vector<std::uint64_t> intervalsPerTick;
    std::uint64_t intervals = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
};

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

// Every keystroke's step in typing time and what it did, a byte or so each, for the slices
// worked out once the typing time is known. Past a megabyte it goes to a temporary file, so
// memory stays bounded at any log size.
struct KeystrokeRecord {
    std::vector<std::uint8_t> bytes;
    int spillFd = -1;
    std::uint64_t spilled = 0; // bytes in the file
    bool failed = false;       // the file could not be written or read back
};

struct MeasureOptions {
    std::uint32_t slices = 0; // 0: no slices
    bool keepRevisionTexts = false;
};

// What one keystroke brings the measures, found by the analysis around its edit.
struct MeasuredKeystroke {
    EntryPlace place;
    KeyClass keyClass = KeyClass::other;
    char character = 0;
    std::optional<std::uint32_t> interval;
    bool pause = false;
    bool removed = false;
    int removedCharacter = -1;   // when kept: the byte a Backspace or Delete took
    std::size_t cursorBefore = 0;
    std::size_t lengthBefore = 0;
};

// What a keystroke or the log's end completed.
struct MeasureEvents {
    std::optional<PauseLocation> location; // for a keystroke with an interval
    const ProductionBurst* burstEnded = nullptr;
    const Revision* revisionEnded = nullptr;
};

struct WritingMeasures {
    MeasureOptions options;
    std::uint32_t pauseTicksAtLeast = 0;
    std::array<LocationCounts, pauseLocationCount> locations;
    BurstCounts bursts;
    RevisionCounts revisions;
    // The text before the cursor, as far as locations need it; kept up to date by typing and
    // looked up again after a move or a removal.
    bool contextKnown = false;
    CursorContext context;
    bool burstOpen = false;
    ProductionBurst burst;
    ProductionBurst burstDone;
    enum class Revising : std::uint8_t { none, deleting, inserting } revising = Revising::none;
    std::uint64_t revisionsNumbered = 0;
    Revision revision;
    Revision revisionDone;
    KeystrokeRecord record;
    std::vector<TimeSlice> slices;
};

void startMeasures(WritingMeasures& measures, const MeasureOptions& options, std::uint32_t pauseTicksAtLeast);
// Where a keystroke's interval falls, from the text before it; call before its edit.
PauseLocation locateKeystroke(WritingMeasures& measures, TextModel& text, KeyClass keyClass, char character);
// Counts the keystroke; call after its edit.
void measureKeystroke(WritingMeasures& measures, const MeasuredKeystroke& keystroke,
                      PauseLocation location, MeasureEvents& events);
// Ends what the last keystroke left open and works the slices out.
void finishMeasures(WritingMeasures& measures, std::uint64_t typingTicks, MeasureEvents& events);

// The median tick of a location's intervals below the threshold, by nearest rank.
std::optional<std::uint32_t> medianTicks(const LocationCounts& counts);

} // namespace typvue
