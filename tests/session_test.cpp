// The session analysis against its definitions: key classes, intervals across midnight and
// pauses at the threshold.
#include "clock/clock_text.h"
#include "session/process_graph.h"
#include "session/session_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace typvue;


TEST(KeyClasses, FollowTheKeystrokeWord) {
    const struct {
        std::uint16_t keyWord;
        KeyClass keyClass;
        char character = 0;
    } cases[] = {
        {.keyWord = 0x1E61, .keyClass = KeyClass::text, .character = 'a'},
        {.keyWord = 0x4B34, .keyClass = KeyClass::text, .character = '4'}, // keypad, NumLock on
        {.keyWord = 0xE02F, .keyClass = KeyClass::text, .character = '/'}, // grey slash
        {.keyWord = 0x1C0D, .keyClass = KeyClass::text, .character = '\n'},
        {.keyWord = 0xE00D, .keyClass = KeyClass::text, .character = '\n'},
        {.keyWord = 0x0F09, .keyClass = KeyClass::text, .character = '\t'},
        {.keyWord = 0x0082, .keyClass = KeyClass::text, .character = '\x82'}, // Alt+keypad
        {.keyWord = 0x00E0, .keyClass = KeyClass::text, .character = '\xE0'}, // no scan code
        {.keyWord = 0x10E0, .keyClass = KeyClass::other}, // the grey keys' marker
        {.keyWord = 0x0E08, .keyClass = KeyClass::backspace},
        {.keyWord = 0x5300, .keyClass = KeyClass::deleteKey},
        {.keyWord = 0x53E0, .keyClass = KeyClass::deleteKey},
        {.keyWord = 0x4BE0, .keyClass = KeyClass::navigation},
        {.keyWord = 0x75E0, .keyClass = KeyClass::navigation},
        {.keyWord = 0x320D, .keyClass = KeyClass::other}, // Ctrl M is no Enter
        {.keyWord = 0x1709, .keyClass = KeyClass::other}, // Ctrl I is no Tab
        {.keyWord = 0x011B, .keyClass = KeyClass::other},
        {.keyWord = 0x0E7F, .keyClass = KeyClass::other}, // DEL is not printable
    };
    for (const auto& c : cases) {
        const KeyAction action = keyAction(c.keyWord);
        EXPECT_EQ(action.keyClass, c.keyClass) << std::hex << c.keyWord;
        EXPECT_EQ(action.character, c.character) << std::hex << c.keyWord;
    }
}

// The moves the editor model gives the cursor keys, the grey twins as the keypad's, and
// nothing else moves: a Ctrl Up Arrow or a PgUp is a key of the class "other".
TEST(KeyClasses, NavigationKeysCarryTheirMove) {
    const struct {
        std::uint16_t keyWord;
        KeyMove move;
    } cases[] = {
        {0x4B00, KeyMove::left},      {0x4BE0, KeyMove::left},      {0x4D00, KeyMove::right},
        {0x4DE0, KeyMove::right},     {0x4800, KeyMove::lineUp},    {0x48E0, KeyMove::lineUp},
        {0x5000, KeyMove::lineDown},  {0x50E0, KeyMove::lineDown},  {0x4700, KeyMove::lineStart},
        {0x47E0, KeyMove::lineStart}, {0x4F00, KeyMove::lineEnd},   {0x4FE0, KeyMove::lineEnd},
        {0x7300, KeyMove::wordLeft},  {0x73E0, KeyMove::wordLeft},  {0x7400, KeyMove::wordRight},
        {0x74E0, KeyMove::wordRight}, {0x7700, KeyMove::textStart}, {0x77E0, KeyMove::textStart},
        {0x7500, KeyMove::textEnd},   {0x75E0, KeyMove::textEnd},
    };
    for (const auto& c : cases) {
        const KeyAction action = keyAction(c.keyWord);
        EXPECT_EQ(action.keyClass, KeyClass::navigation) << std::hex << c.keyWord;
        EXPECT_EQ(action.move, c.move) << std::hex << c.keyWord;
    }
    std::size_t moving = 0;
    for (const KeyNameRow& row : keyNameTable) {
        EXPECT_EQ(row.keyClass == KeyClass::navigation, row.move != KeyMove::none) << std::hex << row.keyWord;
        moving += row.move != KeyMove::none ? 1u : 0u;
    }
    EXPECT_EQ(moving, std::size(cases));
    for (const std::uint16_t other : {std::uint16_t{0x8D00}, std::uint16_t{0x4900}, std::uint16_t{0x49E0}, std::uint16_t{0x9800}}) {
        EXPECT_EQ(keyAction(other).keyClass, KeyClass::other) << std::hex << other;
    }
}

// "Unknown" is whether the table has the word, whatever the names say.
TEST(KeyClasses, UnknownIsAWordMissingFromTheTable) {
    EXPECT_TRUE(keyAction(0x1E61).known);
    EXPECT_TRUE(keyAction(0xA300).known);
    EXPECT_FALSE(keyAction(0x0000).known);
    EXPECT_FALSE(keyAction(0x0082).known); // typed, by the fallback rule, yet unnamed
    EXPECT_EQ(keyAction(0x0082).keyClass, KeyClass::text);
    auto a = std::make_unique<SessionAnalysis>();
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, {}), AnalysisStart::started);
    EntryEffect effect;
    Entry entry;
    for (const unsigned word : {0x1E61u, 0x0000u, 0x0082u, 0x0000u, 0xFFFFu}) {
        entry.key = static_cast<std::uint16_t>(word);
        entry.action = keyAction(entry.key);
        analyzeEntry(*a, entry, effect);
    }
    EXPECT_EQ(a->unknownKeystrokes(), 4u);
}

TEST(Intervals, WrapAtMidnight) {
    EXPECT_EQ(unitsBetween(tickClock, 100, 150), 50u);
    EXPECT_EQ(unitsBetween(tickClock, 150, 150), 0u);
    EXPECT_EQ(unitsBetween(tickClock, 1573000, 20), 60u);          // 40 ticks to midnight, 20 after
    EXPECT_EQ(unitsBetween(tickClock, 5, 3), 1573038u);            // a count that went down: a day less 2
    EXPECT_EQ(unitsBetween(tickClock, 2000000, 10), 0u);           // beyond a day: never negative
}

Entry keystroke(std::uint32_t ticks, std::uint16_t keyWord) {
    Entry entry;
    entry.tickCount = ticks;
    entry.key = keyWord;
    entry.action = keyAction(entry.key);
    return entry;
}

AnalysisOptions threshold(double seconds) {
    return {.pauseThresholdSeconds = seconds};
}

// pauseThresholdTicks is the least whole d with d / tps at least the threshold, tps being
// 18.20648193 as the man page gives it: checked at thresholds on a tick's edge and beside it.
TEST(Pauses, TheTickBoundMatchesTheDivision) {
    constexpr double tps = 18.20648193;
    const double tick37 = 37 / tps;
    auto a = std::make_unique<SessionAnalysis>();
    for (const double seconds : {0.1, 2.0, tick37, std::nextafter(tick37, 0.0), std::nextafter(tick37, 1e9), 1.5,
                                 3600.0}) {
        ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(seconds)), AnalysisStart::started);
        const std::uint32_t bound = a->pauseThresholdTicks();
        EXPECT_GE(bound / tps, seconds) << seconds;
        EXPECT_LT((bound - 1) / tps, seconds) << seconds;
    }
    // On the edge itself the edge's tick is the bound; a hair less still needs it, a hair more
    // needs the next.
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(tick37)), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 37u);
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(std::nextafter(tick37, 0.0))), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 37u);
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(std::nextafter(tick37, 1e9))), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 38u);
    // 2 s: 36 ticks are 1.977 s, 37 are 2.032 s.
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(2.0)), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 37u);
}

// The analysis holds its own bounds: a threshold the histogram cannot count below, or one
// whose ticks would not fit, is refused at once rather than clamped or looped over.
TEST(Pauses, ThresholdsOutsideTheBoundsAreRefused) {
    for (const double seconds : {0.0, 0.09, -2.0, 3600.5, 7200.0, 1e9, 1e300,
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()}) {
        auto a = std::make_unique<SessionAnalysis>();
        EXPECT_EQ(startAnalysis(*a, EntryHeader{}, threshold(seconds)), AnalysisStart::thresholdOutOfRange)
            << seconds;
        EXPECT_FALSE(validPauseSeconds(seconds)) << seconds;
    }
    EXPECT_TRUE(validPauseSeconds(minPauseSeconds));
    EXPECT_TRUE(validPauseSeconds(maxPauseSeconds));
}

// At the longest threshold, intervals just under it are still counted at their own tick.
TEST(Pauses, LongIntervalsKeepTheirPlaceBelowTheLongestThreshold) {
    auto a = std::make_unique<SessionAnalysis>();
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(maxPauseSeconds)), AnalysisStart::started);
    const std::uint32_t longest = a->pauseThresholdTicks() - 1;
    EntryEffect effect;
    std::uint32_t ticks = 0;
    for (const std::uint32_t d : {0u, 60000u, longest, longest}) {
        ticks += d;
        analyzeEntry(*a, keystroke(ticks, 0x1E61), effect);
    }
    finishAnalysis(*a); // the intervals' figures are the finished log's
    const SessionFigures f = sessionFigures(*a);
    EXPECT_EQ(a->pauses(), 0u);
    EXPECT_DOUBLE_EQ(*f.medianIntervalSeconds, secondsOf(tickClock, longest)); // ranks: 60000, longest, longest
    EXPECT_DOUBLE_EQ(*f.p90IntervalSeconds, secondsOf(tickClock, longest));
}

TEST(Pauses, StartExactlyAtTheThreshold) {
    auto a = std::make_unique<SessionAnalysis>();
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(secondsOf(tickClock, 37))), AnalysisStart::started);
    EntryEffect effect;
    for (const std::uint32_t ticks : {0u, 36u, 73u, 74u}) { // intervals 36, 37, 1
        analyzeEntry(*a, keystroke(ticks, 0x1E61), effect);
    }
    finishAnalysis(*a);
    const SessionFigures f = sessionFigures(*a);
    EXPECT_EQ(a->pauses(), 1u);
    EXPECT_EQ(f.bursts, 2u);
    EXPECT_EQ(a->longestBurst(), 2u);
    ASSERT_TRUE(f.longestPauseAt.has_value());
    EXPECT_EQ(*f.longestPauseAt, 73u);
    EXPECT_EQ(a->intervals(), 2u);
    EXPECT_DOUBLE_EQ(*f.medianIntervalSeconds, secondsOf(tickClock, 1)); // ranks: 1, 36
    EXPECT_DOUBLE_EQ(*f.p90IntervalSeconds, secondsOf(tickClock, 36));
    EXPECT_DOUBLE_EQ(f.typingSeconds, secondsOf(tickClock, 74));
    EXPECT_DOUBLE_EQ(f.activeSeconds, secondsOf(tickClock, 37));
}

// One analysis at two thresholds of 10 and 30 ticks, six letters typed with intervals 5, 20,
// 3, 40, 2: at 10 ticks the 20 and the 40 are pauses, three stretches of two keystrokes and
// three P-bursts, two ended by a pause; at 30 ticks only the 40 is, a stretch of four and one
// of two, two P-bursts. What the text and places give is the same at both.
TEST(Pauses, SeveralThresholdsInOneAnalysisAreEachThresholdsOwn) {
    auto a = std::make_unique<SessionAnalysis>();
    AnalysisOptions options = threshold(secondsOf(tickClock, 10));
    options.laterPauseSeconds[0] = secondsOf(tickClock, 30);
    options.laterPauses = 1;
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, options), AnalysisStart::started);
    ASSERT_EQ(a->thresholds(), 2u);
    const SessionAnalysis& at10 = a->atThreshold(0);
    const SessionAnalysis& at30 = a->atThreshold(1);
    EXPECT_EQ(&at10, a.get());
    EXPECT_EQ(at10.pauseThresholdTicks(), 10u);
    EXPECT_EQ(at30.pauseThresholdTicks(), 30u);
    EntryEffect effect;
    std::uint32_t ticks = 0;
    std::vector<std::pair<bool, bool>> pausesSeen; // at 10, at 30
    std::vector<std::pair<std::uint64_t, std::uint64_t>> burstsEnded; // characters, 0 for none
    for (const std::uint32_t d : {0u, 5u, 20u, 3u, 40u, 2u}) {
        ticks += d;
        analyzeEntry(*a, keystroke(ticks, 0x1E61), effect);
        EntryEffect later = effect;
        thresholdEffect(*a, 1, later);
        pausesSeen.emplace_back(effect.pause, later.pause);
        burstsEnded.emplace_back(effect.burstEnded != nullptr ? effect.burstEnded->characters : 0,
                                 later.burstEnded != nullptr ? later.burstEnded->characters : 0);
    }
    AnalysisEnd end = finishAnalysis(*a);
    AnalysisEnd laterEnd = end;
    thresholdEnd(*a, 1, laterEnd);
    ASSERT_NE(end.burstEnded, nullptr);
    ASSERT_NE(laterEnd.burstEnded, nullptr);
    EXPECT_EQ(end.burstEnded->characters, 2u);
    EXPECT_EQ(laterEnd.burstEnded->characters, 2u);
    EXPECT_EQ(pausesSeen, (std::vector<std::pair<bool, bool>>{
                              {false, false}, {false, false}, {true, false}, {false, false}, {true, true}, {false, false}}));
    EXPECT_EQ(burstsEnded, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                               {0, 0}, {0, 0}, {2, 0}, {0, 0}, {2, 4}, {0, 0}}));

    EXPECT_EQ(at10.pauses(), 2u);
    EXPECT_EQ(at30.pauses(), 1u);
    EXPECT_EQ(at10.pauseTicks(), 60u);
    EXPECT_EQ(at30.pauseTicks(), 40u);
    EXPECT_EQ(at10.longestPauseTicks(), 40u);
    EXPECT_EQ(at30.longestPauseTicks(), 40u);
    EXPECT_EQ(at10.longestPauseEndTicks(), 68u);
    EXPECT_EQ(at30.longestPauseEndTicks(), 68u);
    EXPECT_EQ(at10.longestBurst(), 2u);
    EXPECT_EQ(at30.longestBurst(), 4u);
    EXPECT_EQ(at10.intervals(), 3u);
    EXPECT_EQ(at30.intervals(), 4u);
    EXPECT_EQ(at10.intervalTicksTotal(), 10u);
    EXPECT_EQ(at30.intervalTicksTotal(), 30u);
    EXPECT_EQ(at10.productionBursts().count, 3u);
    EXPECT_EQ(at30.productionBursts().count, 2u);
    EXPECT_EQ(at10.productionBursts().ends[static_cast<std::size_t>(BurstEnd::pause)], 2u);
    EXPECT_EQ(at30.productionBursts().ends[static_cast<std::size_t>(BurstEnd::pause)], 1u);
    EXPECT_EQ(at10.productionBursts().longestCharacters, 2u);
    EXPECT_EQ(at30.productionBursts().longestCharacters, 4u);
    const SessionFigures f10 = sessionFigures(at10);
    const SessionFigures f30 = sessionFigures(at30);
    EXPECT_EQ(f10.bursts, 3u);
    EXPECT_EQ(f30.bursts, 2u);
    EXPECT_DOUBLE_EQ(*f10.medianIntervalSeconds, secondsOf(tickClock, 3)); // ranks: 2, 3, 5
    EXPECT_DOUBLE_EQ(*f30.medianIntervalSeconds, secondsOf(tickClock, 3)); // ranks: 2, 3, 5, 20
    EXPECT_DOUBLE_EQ(*f30.p90IntervalSeconds, secondsOf(tickClock, 20));
    EXPECT_DOUBLE_EQ(f10.activeSeconds, secondsOf(tickClock, 10));
    EXPECT_DOUBLE_EQ(f30.activeSeconds, secondsOf(tickClock, 30));
    // Shared: the keystrokes, the text and every interval's place.
    EXPECT_EQ(at30.keystrokes(), 6u);
    EXPECT_EQ(at30.text().length, 6u);
    EXPECT_EQ(at30.pausePlace(PausePlace::withinWord).count(), 5u);
    EXPECT_EQ(&at30.text(), &at10.text());
}

TEST(Pauses, NoKeystrokesGiveNulls) {
    auto a = std::make_unique<SessionAnalysis>();
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, {}), AnalysisStart::started);
    const SessionFigures f = sessionFigures(*a);
    EXPECT_EQ(f.bursts, 0u);
    EXPECT_FALSE(f.keystrokesPerMinute || f.meanBurstKeystrokes || f.medianIntervalSeconds ||
                 f.longestPauseAt);
    EXPECT_EQ(f.textLines, 0u);
}

Entry comment(std::uint32_t ticks, std::string_view text) {
    Entry entry;
    entry.tickCount = ticks;
    entry.kind = EntryKind::comment;
    entry.text = text;
    return entry;
}

// What each entry tells the consumers, after the entry: the typing time, the text keys, the
// text's length, the pause and the removal. A comment changes none of them.
TEST(EntryEffects, TellTheCountsAfterEachEntry) {
    auto a = std::make_unique<SessionAnalysis>();
    ASSERT_EQ(startAnalysis(*a, EntryHeader{}, threshold(secondsOf(tickClock, 37))), AnalysisStart::started);
    const struct {
        Entry entry;
        bool keystroke;
        std::optional<std::uint32_t> interval;
        bool pause;
        bool removed;
        std::uint64_t elapsed, typed, length;
    } steps[] = {
        {keystroke(100, 0x1E61), true, std::nullopt, false, false, 0, 1, 1},  // a
        {keystroke(110, 0x3062), true, 10, false, false, 10, 2, 2},           // b
        {comment(120, "note"), false, std::nullopt, false, false, 10, 2, 2},
        {keystroke(160, 0x0E08), true, 50, true, true, 60, 2, 1},             // Backspace
        {keystroke(161, 0x4B00), true, 1, false, false, 61, 2, 1},            // Left Arrow
        {keystroke(162, 0x0E08), true, 1, false, false, 62, 2, 1},            // nothing before
        {keystroke(199, 0x5300), true, 37, true, true, 99, 2, 0},             // Delete
    };
    EntryEffect effect;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        analyzeEntry(*a, s.entry, effect);
        EXPECT_EQ(effect.keystroke, s.keystroke) << i;
        EXPECT_EQ(effect.interval, s.interval) << i;
        EXPECT_EQ(effect.pause, s.pause) << i;
        EXPECT_EQ(effect.removed, s.removed) << i;
        EXPECT_EQ(effect.elapsedTicks, s.elapsed) << i;
        EXPECT_EQ(effect.typedCharacters, s.typed) << i;
        EXPECT_EQ(effect.textLength, s.length) << i;
    }
    EXPECT_EQ(a->removedCharacters(), 2u);
    EXPECT_EQ(a->keystrokesOf(KeyClass::backspace), 2u);
}

// Segments and comment texts are held only when asked for; the first segment is the one
// before any comment.
TEST(Segments, AreKeptOnlyWhenAskedFor) {
    for (const bool keep : {false, true}) {
        auto a = std::make_unique<SessionAnalysis>();
        ASSERT_EQ(startAnalysis(*a, EntryHeader{}, {.keepSegments = keep}), AnalysisStart::started);
        EntryEffect effect;
        for (const Entry& e : {keystroke(0, 0x1E61), comment(5, "one"), comment(6, "two"),
                                  keystroke(10, 0x1E61), keystroke(14, 0x0E08)}) {
            analyzeEntry(*a, e, effect);
        }
        EXPECT_EQ(a->comments(), 2u);
        if (!keep) {
            EXPECT_TRUE(a->segments().empty());
            continue;
        }
        ASSERT_EQ(a->segments().size(), 3u);
        EXPECT_FALSE(a->segments()[0].comment.has_value());
        EXPECT_EQ(a->segments()[0].keystrokes, 1u);
        EXPECT_EQ(a->segments()[1].comment, "one");
        EXPECT_EQ(a->segments()[1].keystrokes, 0u);
        EXPECT_EQ(a->segments()[2].comment, "two");
        EXPECT_EQ(a->segments()[2].keystrokes, 2u);
        EXPECT_EQ(a->segments()[2].textKeys, 1u);
        EXPECT_EQ(a->segments()[2].typingTicks, 4u); // only the interval inside the segment
        EXPECT_EQ(a->segments()[2].firstTicks, 10u);
    }
}

// The graph's columns, against their definition: column j of width 2^s holds the keystrokes
// whose typing time t has t >> s == j, s the least that puts the last one in the 2048
// columns; each column its lines' first and last values and their extremes. However the
// keystrokes came (few, past the points held before the columns are made, or with a jump of
// hours), the columns are those.
TEST(ProcessGraphColumns, AreTheKeystrokesGroupedAtTheFinalWidth) {
    struct Point {
        std::uint64_t ticks, typed, length, cursor;
    };
    const auto sessionOf = [](std::size_t count, std::uint64_t step, std::uint64_t jumpAt, std::uint64_t jump) {
        std::vector<Point> points;
        std::uint64_t ticks = 0;
        std::uint64_t length = 0;
        std::uint64_t state = 12345;
        for (std::size_t i = 0; i < count; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            ticks += 1 + (state >> 33) % step + (i == jumpAt ? jump : 0);
            length = (state >> 40) % 5 == 0 && length > 0 ? length - 1 : length + 1;
            points.push_back({ticks, i + 1, length, (state >> 20) % (length + 1)});
        }
        return points;
    };
    const std::vector<std::vector<Point>> sessions{
        {},
        sessionOf(1, 5, 0, 0),
        sessionOf(300, 40, 1000, 0),            // all held, narrow columns
        sessionOf(4095, 400, 1000, 0),          // one short of the points held
        sessionOf(4096, 400, 1000, 0),          // exactly those
        sessionOf(30000, 400, 1000, 0),         // widened after the columns are made
        sessionOf(9000, 20, 6000, 50'000'000),  // a jump of hours after them
        sessionOf(9000, 20, 100, 50'000'000),   // and among the held ones
    };
    for (std::size_t n = 0; n < sessions.size(); ++n) {
        const std::vector<Point>& points = sessions[n];
        ProcessGraph graph;
        for (const Point& p : points) {
            EntryEffect effect;
            effect.keystroke = true;
            effect.elapsedTicks = p.ticks;
            effect.typedCharacters = p.typed;
            effect.textLength = p.length;
            effect.cursor = p.cursor;
            addToGraph(graph, Entry{}, effect);
        }
        finishGraph(graph);
        unsigned shift = 0;
        while (!points.empty() && (points.back().ticks >> shift) >= graphColumns) {
            ++shift;
        }
        std::vector<GraphColumn> expected(graphColumns);
        for (const Point& p : points) {
            GraphColumn& c = expected[p.ticks >> shift];
            if (!c.used) {
                c = {true, p.typed, p.typed, p.length, p.length, p.length, p.length, p.cursor, p.cursor, p.cursor, p.cursor};
                continue;
            }
            c.typedLast = p.typed;
            c.lengthLast = p.length;
            c.lengthMin = std::min(c.lengthMin, p.length);
            c.lengthMax = std::max(c.lengthMax, p.length);
            c.cursorLast = p.cursor;
            c.cursorMin = std::min(c.cursorMin, p.cursor);
            c.cursorMax = std::max(c.cursorMax, p.cursor);
        }
        EXPECT_EQ(graph.columnTicks, std::uint64_t{1} << shift) << "session " << n;
        std::vector<GraphColumn> columns(graphColumns);
        std::size_t next = 0;
        forEachColumn(graph, [&](std::size_t j, const GraphColumn& c) {
            ASSERT_TRUE(j >= next && j < graphColumns && c.used) << "session " << n << ", column " << j;
            columns[j] = c;
            next = j + 1;
        });
        for (std::size_t j = 0; j < expected.size(); ++j) {
            const GraphColumn& got = columns[j];
            const GraphColumn& want = expected[j];
            ASSERT_EQ(got.used, want.used) << "session " << n << ", column " << j;
            if (!want.used) {
                continue;
            }
            EXPECT_EQ((std::array{got.typedFirst, got.typedLast, got.lengthFirst, got.lengthLast, got.lengthMin,
                                  got.lengthMax, got.cursorFirst, got.cursorLast, got.cursorMin, got.cursorMax}),
                      (std::array{want.typedFirst, want.typedLast, want.lengthFirst, want.lengthLast, want.lengthMin,
                                  want.lengthMax, want.cursorFirst, want.cursorLast, want.cursorMin, want.cursorMax}))
                << "session " << n << ", column " << j;
        }
    }
}

} // namespace
