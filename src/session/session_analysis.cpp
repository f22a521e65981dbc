#include "session/session_analysis.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"

#include <algorithm>
#include <numeric>

namespace typvue {

namespace {

struct NamedAction {
    std::uint16_t keyWord;
    // cppcheck-suppress unusedStructMember
    KeyAction action;
};

// Words whose action is not read off their ASCII value; the grey twins act as the keypad's.
constexpr std::array<NamedAction, 26> namedActions{{
    {0x1C0D, {KeyClass::text, '\n'}},     {0xE00D, {KeyClass::text, '\n'}},
    {0x0F09, {KeyClass::text, '\t'}},     {0x0E08, {KeyClass::backspace}},
    {0x5300, {KeyClass::deleteKey}},      {0x53E0, {KeyClass::deleteKey}},
    {0x4B00, {KeyClass::navigation}},     {0x4BE0, {KeyClass::navigation}},
    {0x4D00, {KeyClass::navigation}},     {0x4DE0, {KeyClass::navigation}},
    {0x4800, {KeyClass::navigation}},     {0x48E0, {KeyClass::navigation}},
    {0x5000, {KeyClass::navigation}},     {0x50E0, {KeyClass::navigation}},
    {0x4700, {KeyClass::navigation}},     {0x47E0, {KeyClass::navigation}},
    {0x4F00, {KeyClass::navigation}},     {0x4FE0, {KeyClass::navigation}},
    {0x7300, {KeyClass::navigation}},     {0x73E0, {KeyClass::navigation}},
    {0x7400, {KeyClass::navigation}},     {0x74E0, {KeyClass::navigation}},
    {0x7700, {KeyClass::navigation}},     {0x77E0, {KeyClass::navigation}},
    {0x7500, {KeyClass::navigation}},     {0x75E0, {KeyClass::navigation}},
}};

void navigate(TextModel& text, std::uint8_t scanCode) {
    switch (scanCode) {
    case 0x4B: moveLeft(text); break;
    case 0x4D: moveRight(text); break;
    case 0x48: moveLineUp(text); break;
    case 0x50: moveLineDown(text); break;
    case 0x47: moveLineStart(text); break;
    case 0x4F: moveLineEnd(text); break;
    case 0x73: moveWordLeft(text); break;
    case 0x74: moveWordRight(text); break;
    case 0x77: moveTextStart(text); break;
    case 0x75: moveTextEnd(text); break;
    default: break;
    }
}

// The tick value at 1-based rank `rank` of the counted intervals.
std::uint32_t tickAtRank(const std::vector<std::uint64_t>& perTick, std::uint64_t rank) {
    std::uint64_t seen = 0;
    for (std::size_t ticks = 0; ticks < perTick.size(); ++ticks) {
        seen += perTick[ticks];
        if (seen >= rank) {
            return static_cast<std::uint32_t>(ticks);
        }
    }
    return 0;
}

std::uint64_t nearestRank(std::uint64_t percent, std::uint64_t count) {
    return (percent * count + 99) / 100;
}

} // namespace

namespace {

KeyAction classifyByRule(std::uint16_t keyWord) {
    const auto* named = std::find_if(namedActions.begin(), namedActions.end(),
                                     [keyWord](const NamedAction& n) { return n.keyWord == keyWord; });
    if (named != namedActions.end()) {
        return named->action;
    }
    const auto ascii = static_cast<unsigned char>(keyWord & 0xFF);
    const bool greyMarker = ascii == 0xE0 && (keyWord >> 8) != 0;
    if ((ascii >= 0x20 && ascii <= 0x7E) || (ascii >= 0x80 && !greyMarker)) {
        return {KeyClass::text, static_cast<char>(ascii)};
    }
    return {KeyClass::other};
}

// Every word's action, worked out once per run rather than per keystroke.
struct ActionTable {
    std::array<KeyAction, 65536> actions;
    ActionTable() : actions() {
        for (std::size_t word = 0; word < actions.size(); ++word) {
            actions[word] = classifyByRule(static_cast<std::uint16_t>(word));
        }
    }
};

} // namespace

KeyAction classifyKey(std::uint16_t keyWord) {
    static const ActionTable table;
    return table.actions[keyWord];
}

const char* keyClassName(KeyClass keyClass) {
    switch (keyClass) {
    case KeyClass::text: return "text";
    case KeyClass::backspace: return "backspace";
    case KeyClass::deleteKey: return "delete";
    case KeyClass::navigation: return "navigation";
    case KeyClass::other: return "other";
    }
    return "other";
}

std::uint32_t intervalTicks(std::uint32_t previous, std::uint32_t current) {
    if (current >= previous) {
        return current - previous;
    }
    const std::uint64_t wrapped = std::uint64_t{current} + ticksPerDay;
    return wrapped > previous ? static_cast<std::uint32_t>(wrapped - previous) : 0;
}

double secondsOf(std::uint64_t ticks) {
    return static_cast<double>(ticks) / ticksPerSecond;
}

std::uint64_t unknownKeystrokes(const SessionAnalysis& analysis) {
    return std::accumulate(analysis.wordsTyped.begin(), analysis.wordsTyped.end(), std::uint64_t{0},
                           [&analysis](std::uint64_t sum, std::uint16_t word) {
                               const bool unknown = lookupKeyName(word).substr(0, 8) == "Unknown ";
                               return sum + (unknown ? analysis.keyCounts[word] : 0);
                           });
}

void startAnalysis(SessionAnalysis& analysis, const LogHeader& header) {
    // An interval is a pause when its seconds, in double precision, reach the threshold; the
    // division only grows with the ticks, so the smallest such tick count decides.
    std::uint32_t ticks = 0;
    while (secondsOf(ticks) < analysis.pauseThresholdSeconds) {
        ticks += ticks < 64 ? 1 : ticks / 64;
    }
    while (ticks > 0 && secondsOf(ticks - 1) >= analysis.pauseThresholdSeconds) {
        --ticks;
    }
    analysis.pauseTicksAtLeast = ticks;
    analysis.header = header;
    analysis.creator = std::string(header.creatorText);
    analysis.header.creatorText = {};
}

void analyzeEntry(SessionAnalysis& a, const LogEntry& entry, EntryEffect& effect) {
    effect = {};
    if (isComment(entry)) {
        ++a.comments;
        Segment segment;
        segment.comment = std::string(entry.commentText);
        a.segments.push_back(std::move(segment));
        return;
    }
    const std::uint16_t keyWord = entry.record.keyWord;
    Segment& segment = a.segments.back();
    if (a.keystrokes > 0) {
        const std::uint32_t d = intervalTicks(a.previousTicks, entry.tickCount);
        effect.interval = d;
        a.totalTicks += d;
        if (d >= a.pauseTicksAtLeast) {
            ++a.pauses;
            a.pauseTicks += d;
            if (d > a.longestPauseTicks || a.pauses == 1) {
                a.longestPauseTicks = d;
                a.longestPauseEndTicks = entry.tickCount;
            }
            a.longestBurst = std::max(a.longestBurst, a.currentBurst);
            a.currentBurst = 0;
        } else {
            ++a.intervals;
            a.intervalTicksTotal += d;
            ++a.intervalsPerTick[std::min<std::size_t>(d, a.intervalsPerTick.size() - 1)];
        }
        if (segment.keystrokes > 0) {
            segment.intervalTicks += d;
        }
    }
    ++a.keystrokes;
    ++a.currentBurst;
    a.longestBurst = std::max(a.longestBurst, a.currentBurst);
    a.previousTicks = entry.tickCount;
    if (segment.keystrokes == 0) {
        segment.firstTicks = entry.tickCount;
    }
    ++segment.keystrokes;
    segment.lastTicks = entry.tickCount;

    if (a.keyCounts[keyWord]++ == 0) {
        a.wordsTyped.push_back(keyWord);
    }
    effect.action = classifyKey(keyWord);
    ++a.classCounts[static_cast<std::size_t>(effect.action.keyClass)];
    switch (effect.action.keyClass) {
    case KeyClass::text:
        ++segment.textKeys;
        insertCharacter(a.text, effect.action.character);
        break;
    case KeyClass::backspace:
        a.removedCharacters += removeBeforeCursor(a.text) ? 1u : 0u;
        break;
    case KeyClass::deleteKey:
        a.removedCharacters += removeAtCursor(a.text) ? 1u : 0u;
        break;
    case KeyClass::navigation:
        navigate(a.text, static_cast<std::uint8_t>(keyWord >> 8));
        break;
    case KeyClass::other:
        break;
    }
}

SessionFigures sessionFigures(const SessionAnalysis& a) {
    SessionFigures f;
    f.typingSeconds = secondsOf(a.totalTicks);
    f.activeSeconds = secondsOf(a.totalTicks - a.pauseTicks);
    f.textCharacters = a.text.length;
    f.textLines = a.text.length == 0 ? 0 : a.text.newlines + 1;
    if (a.totalTicks > 0) {
        const double minutes = secondsOf(a.totalTicks) / 60.0;
        f.keystrokesPerMinute = static_cast<double>(a.keystrokes) / minutes;
        f.wpmTyped = static_cast<double>(a.classCounts[0]) / 5.0 / minutes;
        f.wpmKept = static_cast<double>(f.textCharacters) / 5.0 / minutes;
    }
    f.pauseSeconds = secondsOf(a.pauseTicks);
    f.longestPauseSeconds = secondsOf(a.longestPauseTicks);
    if (a.pauses > 0) {
        f.longestPauseAt = a.longestPauseEndTicks;
    }
    f.bursts = a.keystrokes == 0 ? 0 : a.pauses + 1;
    if (f.bursts > 0) {
        f.meanBurstKeystrokes = static_cast<double>(a.keystrokes) / static_cast<double>(f.bursts);
    }
    if (a.intervals > 0) {
        f.medianIntervalSeconds = secondsOf(tickAtRank(a.intervalsPerTick, nearestRank(50, a.intervals)));
        f.p90IntervalSeconds = secondsOf(tickAtRank(a.intervalsPerTick, nearestRank(90, a.intervals)));
        f.meanIntervalSeconds = secondsOf(a.intervalTicksTotal) / static_cast<double>(a.intervals);
    }
    return f;
}

} // namespace typvue
