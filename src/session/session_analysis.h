// The figures typvue-stats gives for a session: time, pauses, bursts, intervals, speed, key
// classes and the text the keystrokes leave. Built entry by entry from the log reader's
// entries; memory holds the text, fixed-size counts and one record per comment.
#pragma once

#include "log/log_records.h"
#include "session/text_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace typvue {

inline constexpr std::uint32_t ticksPerDay = 1573040;

enum class KeyClass { text, backspace, deleteKey, navigation, other };

// How a keystroke word acts on the text. `character` is what a text key inserts.
struct KeyAction {
    KeyClass keyClass = KeyClass::other;
    char character = 0;
};
KeyAction classifyKey(std::uint16_t keyWord);
const char* keyClassName(KeyClass keyClass);

// The ticks from one keystroke to the next, the count having wrapped at midnight when it
// went down.
std::uint32_t intervalTicks(std::uint32_t previous, std::uint32_t current);

struct Segment {
    std::optional<std::string> comment; // as stored, code page 437; none for the first
    std::uint64_t keystrokes = 0;
    std::uint64_t textKeys = 0;
    std::uint64_t intervalTicks = 0;
    std::uint32_t firstTicks = 0;
    std::uint32_t lastTicks = 0;
};

struct SessionAnalysis {
    double pauseThresholdSeconds = 2.0;
    // The fewest ticks that make a pause, found from the threshold by startAnalysis.
    std::uint32_t pauseTicksAtLeast = 0;
    LogHeader header;
    std::string creator; // header.creatorText, held beyond the reader's next read

    std::uint64_t keystrokes = 0;
    std::uint64_t comments = 0;
    std::uint32_t previousTicks = 0;
    std::uint64_t totalTicks = 0;
    std::uint64_t pauses = 0;
    std::uint64_t pauseTicks = 0;
    std::uint32_t longestPauseTicks = 0;
    std::uint32_t longestPauseEndTicks = 0;
    std::uint64_t currentBurst = 0;
    std::uint64_t longestBurst = 0;
    // Intervals below the threshold, counted per tick value: the threshold is at most an
    // hour, so fewer than 65,600 ticks.
    std::vector<std::uint64_t> intervalsPerTick = std::vector<std::uint64_t>(65600);
    std::uint64_t intervals = 0;
    std::uint64_t intervalTicksTotal = 0;
    std::array<std::uint64_t, 5> classCounts{};
    std::uint64_t removedCharacters = 0;
    std::array<std::uint64_t, 65536> keyCounts{};
    // The words typed at least once, in the order first typed: the key lists need not look
    // through all 65,536.
    std::vector<std::uint16_t> wordsTyped;
    std::vector<Segment> segments = std::vector<Segment>(1);
    TextModel text;
};

// What one entry did: for the CSV rows.
struct EntryEffect {
    KeyAction action;
    std::optional<std::uint32_t> interval; // none for the first keystroke
};

// Takes the header and the threshold set in `analysis.pauseThresholdSeconds`.
void startAnalysis(SessionAnalysis& analysis, const LogHeader& header);
// Counts the entry and fills `effect` with what it did. The effect is an out parameter because
// a returned one was built on the stack and reloaded whole, stalling every entry's loop.
void analyzeEntry(SessionAnalysis& analysis, const LogEntry& entry, EntryEffect& effect);

// The figures derived at the end; nullopt where the definitions say null.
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
};
SessionFigures sessionFigures(const SessionAnalysis& analysis);

// Keystrokes whose word the key table lacks.
std::uint64_t unknownKeystrokes(const SessionAnalysis& analysis);

// Whole ticks divided once by the tick rate.
double secondsOf(std::uint64_t ticks);

} // namespace typvue
