// The session analysis against its definitions: key classes, intervals across midnight and
// pauses at the threshold.
#include "clock/clock_text.h"
#include "session/session_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>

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
        const KeyAction action = classifyKey(c.keyWord);
        EXPECT_EQ(action.keyClass, c.keyClass) << std::hex << c.keyWord;
        EXPECT_EQ(action.character, c.character) << std::hex << c.keyWord;
    }
}

TEST(Intervals, WrapAtMidnight) {
    EXPECT_EQ(intervalTicks(100, 150), 50u);
    EXPECT_EQ(intervalTicks(150, 150), 0u);
    EXPECT_EQ(intervalTicks(1573000, 20), 60u);          // 40 ticks to midnight, 20 after
    EXPECT_EQ(intervalTicks(5, 3), 1573038u);            // a count that went down: a day less 2
    EXPECT_EQ(intervalTicks(2000000, 10), 0u);           // beyond a day: never negative
}

LogEntry keystroke(std::uint32_t ticks, std::uint16_t keyWord) {
    LogEntry entry;
    entry.tickCount = ticks;
    entry.record.keyWord = keyWord;
    return entry;
}

// The smallest pause in ticks agrees with the double division at every threshold's edge.
TEST(Pauses, TheTickBoundMatchesTheDivision) {
    auto a = std::make_unique<SessionAnalysis>();
    for (const double threshold : {0.1, 2.0, secondsOf(37), std::nextafter(secondsOf(37), 0.0),
                                   std::nextafter(secondsOf(37), 1e9), 1.5, 3600.0}) {
        a->pauseThresholdSeconds = threshold;
        startAnalysis(*a, LogHeader{});
        const std::uint32_t bound = a->pauseTicksAtLeast;
        EXPECT_GE(secondsOf(bound), threshold) << threshold;
        EXPECT_LT(secondsOf(bound - 1), threshold) << threshold;
    }
}

TEST(Pauses, StartExactlyAtTheThreshold) {
    auto a = std::make_unique<SessionAnalysis>();
    a->pauseThresholdSeconds = secondsOf(37);
    startAnalysis(*a, LogHeader{});
    EntryEffect effect;
    for (const std::uint32_t ticks : {0u, 36u, 73u, 74u}) { // intervals 36, 37, 1
        analyzeEntry(*a, keystroke(ticks, 0x1E61), effect);
    }
    const SessionFigures f = sessionFigures(*a);
    EXPECT_EQ(a->pauses, 1u);
    EXPECT_EQ(f.bursts, 2u);
    EXPECT_EQ(a->longestBurst, 2u);
    ASSERT_TRUE(f.longestPauseAt.has_value());
    EXPECT_EQ(*f.longestPauseAt, 73u);
    EXPECT_EQ(a->intervals, 2u);
    EXPECT_DOUBLE_EQ(*f.medianIntervalSeconds, secondsOf(1)); // ranks: 1, 36
    EXPECT_DOUBLE_EQ(*f.p90IntervalSeconds, secondsOf(36));
    EXPECT_DOUBLE_EQ(f.typingSeconds, secondsOf(74));
    EXPECT_DOUBLE_EQ(f.activeSeconds, secondsOf(37));
}

TEST(Pauses, NoKeystrokesGiveNulls) {
    auto a = std::make_unique<SessionAnalysis>();
    startAnalysis(*a, LogHeader{});
    const SessionFigures f = sessionFigures(*a);
    EXPECT_EQ(f.bursts, 0u);
    EXPECT_FALSE(f.keystrokesPerMinute || f.meanBurstKeystrokes || f.medianIntervalSeconds ||
                 f.longestPauseAt);
    EXPECT_EQ(f.textLines, 0u);
}

} // namespace
