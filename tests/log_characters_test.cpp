// A log's characters and its clock: code page 437 for Typtra logs, a table that grows for
// Unicode texts, word characters of any script, and intervals and thresholds in the log's own
// units.
#include "clock/log_clock.h"
#include "log/log_characters.h"
#include "session/session_analysis.h"
#include "support/csv_rows.h"
#include "support/log_bytes.h"
#include "support/stats_in_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace typvue;

// The code point a UTF-8 sequence of one character stands for.
char32_t decodedUtf8(const std::string& s) {
    const auto b = [&s](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    switch (s.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return 0xFFFFFFFF;
    }
}

std::string utf8OfByte(const CharacterTable& table, unsigned char byte) {
    std::string s;
    appendUtf8(s, table, byte);
    return s;
}

TEST(CharacterTable, TyptraLogsAreCodePage437) {
    const CharacterTable& t = cp437Characters();
    // Code page 437's own characters, as its chart has them.
    const struct {
        unsigned char byte;
        char32_t codePoint;
    } chart[] = {{'A', U'A'}, {0x80, U'Ç'}, {0x81, U'ü'}, {0x84, U'ä'}, {0x94, U'ö'},
                 {0x9B, U'¢'}, {0x9E, U'₧'},  {0x9F, U'ƒ'}, {0xA5, U'Ñ'}, {0xA6, U'ª'},
                 {0xB0, U'░'}, {0xC9, U'╔'},  {0xE0, U'α'}, {0xE1, U'ß'}, {0xE2, U'Γ'},
                 {0xE3, U'π'}, {0xE6, U'µ'},  {0xEA, U'Ω'}, {0xEC, U'∞'}, {0xFB, U'√'},
                 {0xFC, U'ⁿ'}, {0xFD, U'²'},  {0xFE, U'■'}, {0xFF, U'\u00A0'}};
    for (const auto& c : chart) {
        EXPECT_EQ(codePointOf(t, c.byte), c.codePoint) << std::hex << int{c.byte};
    }
    // Every byte is a character of its own, written as that character's UTF-8.
    std::set<char32_t> seen;
    CharacterTable fixed = cp437Characters();
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        seen.insert(codePointOf(t, b));
        EXPECT_EQ(decodedUtf8(utf8OfByte(t, b)), codePointOf(t, b)) << byte;
        EXPECT_EQ(byteFor(fixed, codePointOf(t, b)), b) << byte;
    }
    // It never grows: a character it lacks is none of its own.
    EXPECT_EQ(byteFor(fixed, U'Ж'), '?');
    EXPECT_EQ(codePointOf(fixed, 0xE1), U'ß');
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(utf8Of(t, std::string_view("Stra\xE1" "e \x9B", 8)), "Straße ¢");
}

TEST(CharacterTable, ALetterOfAnyScriptIsAWordCharacter) {
    const struct {
        char32_t c;
        CharacterClass expected;
    } cases[] = {
        {U'a', CharacterClass::word},    {U'Z', CharacterClass::word},    {U'ß', CharacterClass::word},
        {U'ä', CharacterClass::word},    {U'Ä', CharacterClass::word},    {U'α', CharacterClass::word},
        {U'Ω', CharacterClass::word},    {U'Ж', CharacterClass::word},    {U'я', CharacterClass::word},
        {U'中', CharacterClass::word},   {U'あ', CharacterClass::word},   {U'한', CharacterClass::word},
        {U'ب', CharacterClass::word},    {U'क', CharacterClass::word},    {U'ª', CharacterClass::word},
        {U'ⁿ', CharacterClass::word},    {U'5', CharacterClass::word},    {U'-', CharacterClass::word},
        {U'\'', CharacterClass::word},   {U'–', CharacterClass::other},   {U'«', CharacterClass::other},
        {U'“', CharacterClass::other},   {U'€', CharacterClass::other},   {U'¿', CharacterClass::other},
        {U'∞', CharacterClass::other},   {U'²', CharacterClass::other},   {U'٣', CharacterClass::other},
        {U'。', CharacterClass::other},  {U',', CharacterClass::other},   {U'\u00A0', CharacterClass::other},
        {U' ', CharacterClass::blank},   {U'\t', CharacterClass::blank},  {U'\n', CharacterClass::newline},
        {U'.', CharacterClass::sentenceEnd}, {U'!', CharacterClass::sentenceEnd},
        {U'?', CharacterClass::sentenceEnd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classOf(c.c), c.expected) << std::hex << static_cast<unsigned>(c.c);
    }
    // Code page 437's letters above 0xA5 are word characters now; its signs and lines are not.
    const CharacterTable& t = cp437Characters();
    for (const int byte : {0xA6, 0xA7, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA,
                                     0xEB, 0xED, 0xEE, 0xFC}) {
        EXPECT_EQ(t.classes[static_cast<std::size_t>(byte)], CharacterClass::word) << std::hex << byte;
    }
    for (const int byte : {0xA8, 0xAB, 0xB0, 0xC4, 0xEC, 0xEF, 0xF8, 0xFD, 0xFE, 0xFF}) {
        EXPECT_EQ(t.classes[static_cast<std::size_t>(byte)], CharacterClass::other) << std::hex << byte;
    }
    // Below 0xA6 every one was a word character, the currency signs among them too, and stays so.
    for (unsigned byte = 0x80; byte <= 0xA5; ++byte) {
        EXPECT_EQ(t.classes[static_cast<std::size_t>(byte)], CharacterClass::word) << std::hex << byte;
    }
}

TEST(CharacterTable, UnicodeTextsTakeTheNextFreeByteAndKeepIt) {
    CharacterTable t = unicodeCharacters();
    EXPECT_EQ(byteFor(t, U'a'), 'a');
    const std::uint8_t ae = byteFor(t, U'ä');
    const std::uint8_t dash = byteFor(t, U'–');
    EXPECT_GE(ae, 0x80);
    EXPECT_NE(ae, dash);
    EXPECT_EQ(byteFor(t, U'ä'), ae);
    EXPECT_EQ(codePointOf(t, ae), U'ä');
    EXPECT_EQ(utf8OfByte(t, ae), "ä");
    EXPECT_EQ(utf8OfByte(t, dash), "–");
    EXPECT_EQ(t.classes[ae], CharacterClass::word);
    EXPECT_EQ(t.classes[dash], CharacterClass::other);
    EXPECT_EQ(byteFor(t, U'\uFFFD'), byteFor(t, U'\uFFFD'));
    EXPECT_EQ(t.unmapped, 0u);

    // Fill it up with Cyrillic and CJK letters: each new one gets a byte of its own until none
    // is left, and those given keep their meaning afterwards.
    std::vector<std::pair<char32_t, std::uint8_t>> given{{U'ä', ae}, {U'–', dash}};
    std::set<std::uint8_t> bytes{ae, dash, byteFor(t, U'\uFFFD')};
    char32_t next = 0x4E00;
    while (true) {
        const std::uint64_t before = t.unmapped;
        const std::uint8_t b = byteFor(t, next);
        if (t.unmapped != before) {
            break;
        }
        EXPECT_TRUE(bytes.insert(b).second) << "byte " << int{b} << " given twice";
        EXPECT_EQ(t.classes[b], CharacterClass::word);
        given.emplace_back(next, b);
        ++next;
    }
    // 128 bytes above ASCII, one of them U+FFFD's.
    EXPECT_EQ(bytes.size(), 128u);
    EXPECT_EQ(codePointOf(t, byteFor(t, next)), U'\uFFFD');
    EXPECT_EQ(t.unmapped, 2u); // each time one comes
    EXPECT_EQ(codePointOf(t, byteFor(t, U'Ж')), U'\uFFFD');
    EXPECT_EQ(t.unmapped, 3u);
    for (const auto& [codePoint, byte] : given) {
        EXPECT_EQ(byteFor(t, codePoint), byte);
        EXPECT_EQ(codePointOf(t, byte), codePoint);
    }
    EXPECT_EQ(t.unmapped, 3u);
    // A code point no character has is U+FFFD, which has its byte: nothing is lost for it.
    EXPECT_EQ(codePointOf(t, byteFor(t, 0xD800)), U'\uFFFD');
    EXPECT_EQ(t.unmapped, 3u);
}

TEST(LogClock, MillisecondsNeverWrapAndNeverRunBackwards) {
    EXPECT_EQ(unitsBetween(millisecondClock, 1000, 1250), 250u);
    EXPECT_EQ(unitsBetween(millisecondClock, 86'399'000, 86'401'000), 2000u); // past midnight
    EXPECT_EQ(unitsBetween(millisecondClock, 86'399'000, 100), 0u);           // no day to wrap
    EXPECT_TRUE(runsBackwards(millisecondClock, 5000, 4999));
    EXPECT_FALSE(runsBackwards(millisecondClock, 5000, 5000));
    EXPECT_DOUBLE_EQ(secondsOf(millisecondClock, 1500), 1.5);
    // The timer's ticks start again at midnight: no interval there runs backwards.
    EXPECT_EQ(unitsBetween(tickClock, 1573000, 20), 60u);
    EXPECT_FALSE(runsBackwards(tickClock, 1573000, 20));
    EXPECT_EQ(secondsOf(tickClock, 182), 182 / 18.20648193);
    // A time of day is shown within a day of the clock's units.
    EXPECT_EQ(unitsInADay(tickClock), 1'573'040u);
    EXPECT_EQ(unitsInADay(millisecondClock), 86'400'000u);
}

Entry keystroke(std::uint32_t at, std::uint16_t word) {
    Entry e;
    e.tickCount = at;
    e.key = word;
    e.action = keyAction(word);
    return e;
}

// A 2 s threshold is 2,000 ms: an interval is a pause when it is at least the threshold.
TEST(LogClock, AThresholdInMillisecondsOfALogInMilliseconds) {
    auto a = std::make_unique<SessionAnalysis>();
    EntryHeader header;
    header.clock = millisecondClock;
    ASSERT_EQ(startAnalysis(*a, header, {.pauseThresholdSeconds = 2.0}), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 2000u);
    EXPECT_EQ(a->clock().unitsPerSecond, 1000.0);
    EntryEffect effect;
    const std::uint32_t times[] = {10'000, 11'999, 13'999, 16'000, 16'250, 3'600'000};
    for (const std::uint32_t t : times) {
        analyzeEntry(*a, keystroke(t, 0x1E61), effect);
    }
    // 1,999 ms and 250 ms are intervals; 2,000 ms, 2,001 ms and the long one pauses.
    finishAnalysis(*a); // the intervals' figures are the finished log's
    EXPECT_EQ(a->pauses(), 3u);
    EXPECT_EQ(a->intervals(), 2u);
    EXPECT_EQ(a->typingTicks(), 3'590'000u);
    const SessionFigures f = sessionFigures(*a);
    EXPECT_DOUBLE_EQ(f.typingSeconds, 3590.0);
    EXPECT_DOUBLE_EQ(f.pauseSeconds, 2.0 + 2.001 + 3'583.75);
    EXPECT_DOUBLE_EQ(*f.medianIntervalSeconds, 0.25);
    EXPECT_DOUBLE_EQ(*f.p90IntervalSeconds, 1.999);
    // A time that runs backwards is an interval of nothing.
    analyzeEntry(*a, keystroke(1'000, 0x1E61), effect);
    ASSERT_TRUE(effect.interval.has_value());
    EXPECT_EQ(*effect.interval, 0u);
}

// An hour's threshold in milliseconds is 3.6 million units, and still exact at its edge.
TEST(LogClock, AnHoursThresholdInMilliseconds) {
    auto a = std::make_unique<SessionAnalysis>();
    EntryHeader header;
    header.clock = millisecondClock;
    ASSERT_EQ(startAnalysis(*a, header, {.pauseThresholdSeconds = 3600.0}), AnalysisStart::started);
    EXPECT_EQ(a->pauseThresholdTicks(), 3'600'000u);
    EntryEffect effect;
    for (const std::uint32_t t : {0u, 3'599'999u, 7'199'999u, 7'200'000u}) {
        analyzeEntry(*a, keystroke(t, 0x1E61), effect);
    }
    finishAnalysis(*a);
    EXPECT_EQ(a->pauses(), 1u); // 3,599,999 ms is an interval, 3,600,000 ms a pause
    EXPECT_EQ(a->intervals(), 2u);
    const SessionFigures f = sessionFigures(*a);
    EXPECT_DOUBLE_EQ(*f.medianIntervalSeconds, 0.001);
    EXPECT_DOUBLE_EQ(*f.p90IntervalSeconds, 3599.999);
    EXPECT_DOUBLE_EQ(f.longestPauseSeconds, 3600.0);
}

// A Typtra log typing Straße ßx with a pause before every key: ß is a word character, so the
// pause before it inside the word, and those after it, are within a word.
TEST(LogCharacters, ATyptraLogsSharpSIsPartOfItsWord) {
    const std::uint16_t keys[] = {0x1F53, 0x1474, 0x1372, 0x1E61, 0x00E1, 0x1265, 0x3920, 0x00E1, 0x2D78};
    std::string log = support::logHeader(25, 12, 2026, 100'000, "chars");
    std::uint32_t t = 100'000;
    for (const std::uint16_t k : keys) {
        log += support::keystrokeEntry(t, k);
        t += 40; // 2.2 s, past the 2 s threshold
    }
    const support::InProcessRun text = support::runStatsOn(log, {"--text"});
    EXPECT_EQ(text.out, "Straße ßx");
    const support::InProcessRun pauses = support::runStatsOn(log, {"--table", "pauses"});
    const auto rows = support::csvRows(pauses.out);
    ASSERT_EQ(rows.size(), 9u);
    const std::vector<std::string> expected{"withinWord", "withinWord", "withinWord", "withinWord",
                                            "withinWord", "word",       "word",       "withinWord"};
    const auto column = static_cast<std::size_t>(
        std::find(rows[0].begin(), rows[0].end(), "location") - rows[0].begin());
    ASSERT_LT(column, rows[0].size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rows[i + 1][column], expected[i]) << "pause " << i + 1;
    }
}

// A log of Unicode texts through the analysis: its table gives the text model's bytes their
// characters and classes, so a Cyrillic letter after an umlaut is within a word, an en dash
// between words, and the text comes out as the characters typed.
TEST(LogCharacters, AGrowingTableCarriesTheTextAndItsLocations) {
    CharacterTable table = unicodeCharacters();
    auto a = std::make_unique<SessionAnalysis>();
    EntryHeader header;
    header.clock = millisecondClock;
    header.characters = &table;
    ASSERT_EQ(startAnalysis(*a, header, {.pauseThresholdSeconds = 2.0}), AnalysisStart::started);
    const char32_t typed[] = {U'ä', U'Ж', U' ', U'–', U' ', U'中'};
    EntryEffect effect;
    std::vector<PauseLocation> located;
    std::uint32_t t = 0;
    for (const char32_t c : typed) {
        Entry e;
        e.tickCount = t += 3000; // every interval a pause, so each is in the pauses' counts
        e.action = {.keyClass = KeyClass::text, .character = static_cast<char>(byteFor(table, c)), .known = true};
        analyzeEntry(*a, e, effect);
        if (effect.location) {
            located.push_back(*effect.location);
        }
    }
    EXPECT_EQ(&a->characters(), &table);
    EXPECT_EQ(textUtf8(a->text(), a->characters()), "äЖ – 中");
    const std::vector<PauseLocation> expected{PauseLocation::withinWord, PauseLocation::word, PauseLocation::word,
                                              PauseLocation::word, PauseLocation::word};
    EXPECT_EQ(located, expected);
    EXPECT_EQ(a->pauses(), 5u);
}

// An IDFX log with more different characters beyond ASCII than the text's bytes can hold: a
// paste of 130 CJK letters. The first 127 keep their characters, the 3 after them are U+FFFD,
// counted and said once; a letter given a byte before stays itself.
TEST(LogCharacters, CharactersBeyondTheTableAreSaidAndCounted) {
    std::string pasted;
    std::string expected;
    for (char32_t c = 0x4E00; c < 0x4E00 + 130; ++c) {
        std::array<char, 4> utf8{};
        const std::string one(utf8.data(), putCodePoint(utf8.data(), c));
        pasted += one;
        expected += c < 0x4E00 + 127 ? one : "\xEF\xBF\xBD";
    }
    expected += "中";
    const std::string log =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log><meta>"
        "<entry><key>__LogProgramVersion</key><value>test</value></entry>"
        "<entry><key>__LogCreationDate</key><value>26/12/25 10:00:00.000</value></entry>"
        "<entry><key>__LogRelativeCreationDate</key><value>1000</value></entry></meta>"
        "<event id=\"0\" type=\"keyboard\"><part type=\"wordlog\"><position>0</position>"
        "<documentLength>1</documentLength></part><part type=\"winlog\"><startTime>2000</startTime>"
        "<endTime>2005</endTime><key>VK_V</key><value>" + pasted + "</value><keyboardstate></keyboardstate></part></event>"
        "<event id=\"1\" type=\"keyboard\"><part type=\"wordlog\"><position>130</position>"
        "<documentLength>131</documentLength></part><part type=\"winlog\"><startTime>2500</startTime>"
        "<endTime>2505</endTime><key>VK_X</key><value>中</value><keyboardstate></keyboardstate></part></event>"
        "</log>\n";
    const support::InProcessRun text = support::runStatsOn(log, {"--text"});
    EXPECT_EQ(text.out, expected);
    const std::string said = "3 characters are shown as U+FFFD";
    ASSERT_NE(text.err.find(said), std::string::npos) << text.err;
    EXPECT_EQ(text.err.find(said), text.err.rfind(said)); // once
    const support::InProcessRun json = support::runStatsOn(log, {"--json"});
    EXPECT_NE(json.out.find("\"unmappedCharacters\": 3,"), std::string::npos);
    // A Typtra log has no such figure, and never anything to say of it.
    const support::InProcessRun typtra = support::runStatsOn(support::sampleLog, {"--json"});
    EXPECT_EQ(typtra.out.find("unmappedCharacters"), std::string::npos);
    EXPECT_EQ(typtra.err, "");
}

} // namespace
