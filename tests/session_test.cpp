// The session analysis against its definitions: key classes, intervals across midnight,
// pauses at the threshold, and the text model against a plain string that does the same
// edits the slow way.
#include "clock/clock_text.h"
#include "session/session_analysis.h"
#include "plain_text.h"
#include "text_model_edits.h"
#include "session/text_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace typvue;
using support::applyEdit;
using support::Edit;
using support::editCount;
using support::PlainText;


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

// Applies keys to the model; letters and digits insert, the names below move or remove.
std::string typed(TextModel& text, const std::string& keys) {
    for (const char k : keys) {
        switch (k) {
        case '<': moveLeft(text); break;
        case '>': moveRight(text); break;
        case '^': moveLineUp(text); break;
        case 'v': moveLineDown(text); break;
        case '[': moveLineStart(text); break;
        case ']': moveLineEnd(text); break;
        case '{': moveWordLeft(text); break;
        case '}': moveWordRight(text); break;
        case 'H': moveTextStart(text); break;
        case 'E': moveTextEnd(text); break;
        case '#': removeBeforeCursor(text); break;
        case '~': removeAtCursor(text); break;
        case '/': insertCharacter(text, '\n'); break;
        case '_': insertCharacter(text, '\t'); break;
        default: insertCharacter(text, k); break;
        }
    }
    TextModel copy = text;
    std::string all = takeTextUtf8(copy);
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(text.cursor), '|');
    return all;
}

TEST(TextModel, EditsAndMovesAsDefined) {
    const struct {
        const char* keys;
        const char* result; // "|" marks the cursor
    } cases[] = {
        {.keys = "ab###", .result = "|"},                 // Backspace at the start: nothing
        {.keys = "abc<<~", .result = "a|c"},
        {.keys = "ab>>>", .result = "ab|"},               // Right stops at the end
        {.keys = "ab/cd^", .result = "ab|\ncd"},          // Up to the same column
        {.keys = "abc/d^^", .result = "a|bc\nd"},         // no move from the first line
        {.keys = "a/bcd^v", .result = "a\nb|cd"},         // Down clamps to the line
        {.keys = "abc/de[", .result = "abc\n|de"},
        {.keys = "abc/deH]", .result = "abc|\nde"},       // End stops before the newline
        {.keys = "ab _/cdH}", .result = "ab \t\n|cd"},   // Ctrl Right over tab and newline
        {.keys = "ab cd{", .result = "ab |cd"},
        {.keys = "ab cd{{", .result = "|ab cd"},
        {.keys = "ab  {", .result = "|ab  "},             // spaces, then the word
        {.keys = "abHxE", .result = "xab|"},
        {.keys = "ab/H~~~", .result = "|"},
    };
    for (const auto& c : cases) {
        TextModel text;
        EXPECT_EQ(typed(text, c.keys), c.result) << c.keys;
    }
}

// A plain string does what every key means, slowly; the chunked model must agree with it
// after every key, over texts long enough to split and join many chunks.
TEST(TextModel, AgreesWithAPlainStringOverRandomEditing) {
    std::mt19937 random(20261222);
    TextModel text;
    PlainText plain;
    for (int step = 0; step < 60000; ++step) {
        // Mostly typing first, so the text grows past many chunks; then mostly editing.
        const bool typing = random() % 100 < (step < 30000 ? 60u : 30u);
        const auto edit = typing ? Edit::insert : static_cast<Edit>(1 + random() % (editCount - 1));
        const char c = "ab \t\nxyz"[random() % 8];
        applyEdit(text, edit, c);
        apply(plain, edit, c);
        ASSERT_EQ(text.cursor, plain.cursor) << "step " << step;
        ASSERT_EQ(text.length, plain.text.size()) << "step " << step;
        ASSERT_TRUE(support::treeIsSound(text)) << "step " << step;
    }
    EXPECT_GT(plain.text.size(), 4 * chunkCapacity);
    EXPECT_EQ(takeTextUtf8(text), plain.text);
}

// Between two full chunks a key makes a chunk of its own and Backspace drops it again: over
// and over, the dropped chunk's place is used again and the tree stays sound.
TEST(TextModel, AKeyAndBackspaceBetweenFullChunksReuseOneChunk) {
    TextModel text;
    PlainText plain;
    const auto both = [&](Edit edit, char c) {
        applyEdit(text, edit, c);
        apply(plain, edit, c);
    };
    for (std::size_t i = 0; i < 3 * chunkCapacity; ++i) {
        both(Edit::insert, "ab \n"[i % 4]);
    }
    both(Edit::textStart, 0);
    for (std::size_t i = 0; i < chunkCapacity; ++i) {
        both(Edit::right, 0);
    }
    const std::size_t chunksHeld = text.chunks.size();
    for (int i = 0; i < 5000; ++i) {
        both(Edit::insert, 'x');
        ASSERT_TRUE(support::treeIsSound(text)) << "key " << i;
        both(Edit::backspace, 0);
        ASSERT_TRUE(support::treeIsSound(text)) << "Backspace " << i;
    }
    EXPECT_LE(text.chunks.size(), chunksHeld + 1);
    EXPECT_EQ(text.cursor, plain.cursor);
    EXPECT_EQ(takeTextUtf8(text), plain.text);
}

} // namespace
