// The writing-research measures on small logs written for each rule: where an interval falls,
// what ends a production burst, what makes a revision, and the time slices.
#include "session/session_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace typvue;

constexpr std::uint32_t step = 1;      // ticks between keys of a script
constexpr std::uint32_t pauseGap = 100; // well past the two-second threshold's 37 ticks

// A script: characters type themselves ('\n' is Enter, '\t' Tab); braces name other keys,
// and {P} makes the next keystroke come after a pause.
struct Key {
    std::uint16_t word;
    bool afterPause;
};

std::vector<Key> keysOf(std::string_view script) {
    static const struct {
        std::string_view name;
        std::uint16_t word;
    } named[] = {{"BS", 0x0E08},   {"DEL", 0x5300},  {"L", 0x4B00},    {"R", 0x4D00},
                 {"HOME", 0x4700}, {"END", 0x4F00},  {"CHOME", 0x7700}, {"CEND", 0x7500},
                 {"ESC", 0x011B},  {"UP", 0x4800},   {"CL", 0x7300}};
    std::vector<Key> keys;
    bool pause = false;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        std::uint16_t word = 0;
        if (c == '{') {
            const std::size_t close = script.find('}', i);
            const std::string_view name = script.substr(i + 1, close - i - 1);
            i = close;
            if (name == "P") {
                pause = true;
                continue;
            }
            for (const auto& n : named) {
                word = n.name == name ? n.word : word;
            }
            EXPECT_NE(word, 0) << name;
        } else if (c == '\n') {
            word = 0x1C0D;
        } else if (c == '\t') {
            word = 0x0F09;
        } else {
            word = static_cast<std::uint16_t>(static_cast<unsigned char>(c)); // typed by its value
        }
        keys.push_back({word, pause});
        pause = false;
    }
    return keys;
}

struct Typed {
    std::unique_ptr<SessionAnalysis> analysis = std::make_unique<SessionAnalysis>();
    std::vector<std::optional<PauseLocation>> locations;
    std::vector<PausePlace> places; // where a keystroke has a location
    std::vector<ProductionBurst> bursts;
    std::vector<Revision> revisions;
};

Typed run(std::string_view script, std::uint32_t slices = 0) {
    Typed r;
    const AnalysisOptions options{.slices = slices, .keepRevisionTexts = true};
    EXPECT_EQ(startAnalysis(*r.analysis, EntryHeader{}, options), AnalysisStart::started);
    std::uint32_t ticks = 1000;
    EntryEffect effect;
    for (const Key& key : keysOf(script)) {
        ticks += key.afterPause ? pauseGap : step;
        Entry entry;
        entry.tickCount = ticks;
        entry.key = key.word;
        entry.action = keyAction(entry.key);
        analyzeEntry(*r.analysis, entry, effect);
        r.locations.push_back(effect.location);
        if (effect.location) {
            r.places.push_back(effect.place);
        }
        if (effect.burstEnded != nullptr) {
            r.bursts.push_back(*effect.burstEnded);
        }
        if (effect.revisionEnded != nullptr) {
            r.revisions.push_back(*effect.revisionEnded);
        }
    }
    const AnalysisEnd end = finishAnalysis(*r.analysis);
    EXPECT_FALSE(end.slicesLost);
    if (end.burstEnded != nullptr) {
        r.bursts.push_back(*end.burstEnded);
    }
    if (end.revisionEnded != nullptr) {
        r.revisions.push_back(*end.revisionEnded);
    }
    return r;
}

// The location of the script's last keystroke: the worked examples, each typed up to the
// cursor and then the character after it.
TEST(PauseLocations, FollowTheRulesInOrder) {
    const struct {
        std::string_view script;
        PauseLocation location;
    } cases[] = {
        {"hell", PauseLocation::withinWord},
        {"non-", PauseLocation::withinWord},
        {"don't", PauseLocation::withinWord},
        {"caf\x82", PauseLocation::withinWord}, // code page 437 letters are word characters
        {"hello ", PauseLocation::word},
        {"hello w", PauseLocation::word},
        {"a,", PauseLocation::word},
        {"end.", PauseLocation::sentence},
        {"end. ", PauseLocation::sentence},
        {"end. N", PauseLocation::sentence},
        {"end?\tN", PauseLocation::sentence}, // a tab is a blank
        {"end!  N", PauseLocation::sentence},
        {"3.5", PauseLocation::word},
        {"line\nN", PauseLocation::paragraph},
        {"line\n", PauseLocation::paragraph},
        {"line\n  N", PauseLocation::paragraph}, // only blanks since the line's start
        {"{ESC}T", PauseLocation::paragraph},    // the first character typed
        {"end.\nN", PauseLocation::paragraph},
        {"ab{BS}", PauseLocation::revision},
        {"ab{L}{DEL}", PauseLocation::revision},
        {"ab{L}", PauseLocation::navigation},
        {"ab{ESC}", PauseLocation::other},
    };
    for (const auto& c : cases) {
        const Typed r = run(c.script);
        ASSERT_TRUE(r.locations.back().has_value()) << c.script;
        EXPECT_EQ(*r.locations.back(), c.location) << c.script;
    }
}

// After a move or a removal the text before the cursor is looked up again, not assumed.
TEST(PauseLocations, SeeTheTextWhereTheCursorNowIs) {
    const struct {
        std::string_view script;
        PauseLocation location;
    } cases[] = {
        {"ab cd{L}{L}{L}x", PauseLocation::withinWord}, // after "ab"
        {"ab cd{L}{L}x", PauseLocation::word},          // after "ab "
        {"end. x{BS}N", PauseLocation::sentence},
        {"end. x{BS}{BS}{BS}N", PauseLocation::withinWord}, // after "end"
        {"one\ntwo{UP}{HOME}x", PauseLocation::paragraph},
        {"one\ntwo{CHOME}x", PauseLocation::paragraph},
        {"one. two{CL}x", PauseLocation::sentence},  // after "one. "
        {"ab{L}{L}{DEL}x", PauseLocation::paragraph}, // at the text's start again
    };
    for (const auto& c : cases) {
        const Typed r = run(c.script);
        ASSERT_TRUE(r.locations.back().has_value()) << c.script;
        EXPECT_EQ(*r.locations.back(), c.location) << c.script;
    }
}

TEST(PauseLocations, CountIntervalsAndPausesApart) {
    const Typed r = run("ab{P}c d"); // b: withinWord 1 tick; c: a pause, withinWord; " ", "d": word
    const SessionAnalysis& a = *r.analysis;
    const std::uint32_t threshold = a.pauseThresholdTicks();
    EXPECT_FALSE(r.locations.front().has_value()); // keystroke 1 has no interval
    const PauseStatistics within = pauseStatistics(a.pauseLocation(PauseLocation::withinWord), threshold, tickClock);
    EXPECT_EQ(within.intervals, 1u);
    EXPECT_EQ(within.pauses, 1u);
    EXPECT_EQ(within.pauseTicks, pauseGap);
    const PauseStatistics word = pauseStatistics(a.pauseLocation(PauseLocation::word), threshold, tickClock);
    EXPECT_EQ(word.intervals, 2u);
    EXPECT_EQ(word.medianTicks, step);
    EXPECT_EQ(pauseStatistics(a.pauseLocation(PauseLocation::sentence), threshold, tickClock).medianTicks, std::nullopt);
}

// The places as the man page's worked examples type them: each script's keystrokes from the
// second on, in order.
TEST(PausePlaces, TheWorkedExamples) {
    using P = PausePlace;
    const struct {
        std::string_view script;
        std::vector<PausePlace> places;
    } cases[] = {
        // One sentence with a full stop, a space and a capital.
        {"Go. Now", {P::withinWord, P::sentenceEnd, P::sentenceGap, P::sentenceStart, P::withinWord, P::withinWord}},
        // A comma.
        {"a, b", {P::wordEnd, P::betweenWords, P::wordStart}},
        // A double space, between words and after a sentence.
        {"a  b", {P::wordEnd, P::betweenWords, P::wordStart}},
        {"a.  B", {P::sentenceEnd, P::sentenceGap, P::sentenceGap, P::sentenceStart}},
        // A new paragraph.
        {"a.\nB", {P::sentenceEnd, P::paragraphEnd, P::paragraphStart}},
        {"a\n\n  B", {P::paragraphEnd, P::paragraphEnd, P::paragraphStart, P::paragraphStart, P::paragraphStart}},
        // The other keys' places are their locations.
        {"ab{BS}{L}{ESC}", {P::withinWord, P::revision, P::navigation, P::other}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.script).places, c.places) << c.script;
    }
}

// A word begins where a word character is typed and the one before the cursor is none; the
// words kept are the final text's runs of word characters.
TEST(Words, TypedAndKept) {
    const struct {
        std::string_view script;
        std::uint64_t typed;
        std::uint64_t kept;
    } cases[] = {
        {"", 0, 0},
        {"one two", 2, 2},
        {"don't non-linear.", 2, 2},
        {"Go. Now\nthen", 3, 3},
        {"ab{BS}{BS}cd", 2, 1},      // "a" began one, "c" another; one is left
        {"ab{L}x", 1, 1},            // "x" goes inside the word
        {"ab cd{L}{L}{BS}", 2, 1},    // the blank between them goes: "abcd"
        {"a,b", 2, 2},
    };
    for (const auto& c : cases) {
        const Typed r = run(c.script);
        EXPECT_EQ(r.analysis->typedWordCount(), c.typed) << c.script;
        EXPECT_EQ(r.analysis->keptWordCount(), c.kept) << c.script;
    }
}

// Long texts, whose words cross every way of cutting them into blocks and chunks: each word
// character class, each length of word and of the gap between words.
TEST(Words, KeptInLongTexts) {
    const std::string_view wordCharacters[] = {"a", "Z", "0", "9", "-", "'", "\x80", "\xA5", "m"};
    const std::string_view gaps[] = {" ", ",", "\t", "\xB0", "@", "[", "`", "}", "/", ":", "\n", ".  "};
    std::string script;
    std::uint64_t words = 0;
    for (int i = 0; i < 700; ++i) {
        for (int k = 0; k <= i % 23; ++k) {
            script += wordCharacters[static_cast<std::size_t>(i + k) % std::size(wordCharacters)];
        }
        ++words;
        script += gaps[static_cast<std::size_t>(i) % std::size(gaps)];
    }
    const Typed r = run(script);
    EXPECT_EQ(r.analysis->keptWordCount(), words);
    EXPECT_EQ(r.analysis->typedWordCount(), words);
}

// The statistics of a place's intervals, by the issue's definitions: nearest-rank medians,
// the sample SD, the longest, and the mean and median of all intervals, pauses included.
TEST(PauseStatistics, OfKnownIntervals) {
    TickHistogram h;
    h.reset();
    for (const std::uint32_t ticks : {3u, 1u, 40u, 100u, 50u, 2u, 5000u, 70000u}) {
        h.add(ticks);
    }
    const PauseStatistics s = pauseStatistics(h, 37, tickClock);
    EXPECT_EQ(s.intervals, 3u);
    EXPECT_EQ(s.medianTicks, 2u); // 1 2 3: rank 2
    EXPECT_EQ(s.pauses, 5u);
    EXPECT_EQ(s.pauseTicks, 40u + 100 + 50 + 5000 + 70000);
    EXPECT_EQ(s.pauseMedianTicks, 100u); // 40 50 100 5000 70000: rank 3
    EXPECT_EQ(s.longestPauseTicks, 70000u);
    EXPECT_EQ(s.allIntervals, 8u);
    EXPECT_EQ(s.allTicks, 75196u);
    EXPECT_EQ(s.allMedianTicks, 40u); // rank 4 of 1 2 3 40 50 100 5000 70000
    // Sample SD of the pauses in seconds.
    const double tps = 18.20648193;
    const double xs[] = {40 / tps, 100 / tps, 50 / tps, 5000 / tps, 70000 / tps};
    double mean = 0;
    for (const double x : xs) {
        mean += x / 5;
    }
    double squares = 0;
    for (const double x : xs) {
        squares += (x - mean) * (x - mean);
    }
    ASSERT_TRUE(s.pauseSdSeconds.has_value());
    EXPECT_NEAR(*s.pauseSdSeconds, std::sqrt(squares / 4), 1e-9);
    // One pause has no SD; none has no median or longest.
    TickHistogram one;
    one.reset();
    one.add(1);
    one.add(40);
    EXPECT_EQ(pauseStatistics(one, 37, tickClock).pauseSdSeconds, std::nullopt);
    EXPECT_EQ(pauseStatistics(one, 41, tickClock).pauseMedianTicks, std::nullopt);
    EXPECT_EQ(pauseStatistics(one, 41, tickClock).longestPauseTicks, std::nullopt);
}

// Past its slots the histogram keeps value and count in order, across batches and merges.
TEST(PauseStatistics, LongIntervalsKeepTheirRanks) {
    TickHistogram a;
    TickHistogram b;
    a.reset();
    b.reset();
    std::vector<std::uint32_t> all;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t ticks = (x >> 8) % 300000;
        (i % 3 == 0 ? a : b).add(ticks);
        all.push_back(ticks);
    }
    a.merge(b);
    std::sort(all.begin(), all.end());
    ASSERT_EQ(a.count(), all.size());
    for (const std::uint64_t rank : {1ull, 2ull, 777ull, 10000ull, 19999ull, 20000ull}) {
        EXPECT_EQ(a.atRank(rank), all[rank - 1]) << rank;
    }
    EXPECT_EQ(a.countBelow(TickHistogram::denseTicks),
              static_cast<std::uint64_t>(std::lower_bound(all.begin(), all.end(), TickHistogram::denseTicks) - all.begin()));
}

TEST(ProductionBursts, EndForTheFirstReasonThatApplies) {
    const struct {
        std::string_view script;
        std::vector<std::pair<std::uint64_t, BurstEnd>> bursts; // characters, end
    } cases[] = {
        {"abc", {{3, BurstEnd::end}}},
        {"ab{P}cd", {{2, BurstEnd::pause}, {2, BurstEnd::end}}},
        {"a{P}b", {{1, BurstEnd::pause}, {1, BurstEnd::end}}}, // a pause before keystroke 2
        {"ab{BS}cd", {{2, BurstEnd::revision}, {2, BurstEnd::end}}},
        {"ab{DEL}c", {{2, BurstEnd::revision}, {1, BurstEnd::end}}},
        {"ab{L}c", {{2, BurstEnd::revision}, {1, BurstEnd::end}}},
        {"ab{ESC}cd", {{2, BurstEnd::other}, {2, BurstEnd::end}}}, // an other key inside
        {"ab{P}{BS}", {{2, BurstEnd::pause}}},                    // the pause comes first
        {"{ESC}{BS}", {}},
        {"ab{ESC}{P}{ESC}", {{2, BurstEnd::other}}},
    };
    for (const auto& c : cases) {
        const Typed r = run(c.script);
        ASSERT_EQ(r.bursts.size(), c.bursts.size()) << c.script;
        for (std::size_t i = 0; i < c.bursts.size(); ++i) {
            EXPECT_EQ(r.bursts[i].number, i + 1) << c.script;
            EXPECT_EQ(r.bursts[i].characters, c.bursts[i].first) << c.script << " burst " << i;
            EXPECT_EQ(r.bursts[i].end, c.bursts[i].second) << c.script << " burst " << i;
        }
        const BurstCounts& counts = r.analysis->productionBursts();
        EXPECT_EQ(counts.count, c.bursts.size()) << c.script;
    }
}

TEST(ProductionBursts, TimeTheirOwnIntervalsAndStartWhereTheyStart) {
    const Typed r = run("{ESC}abc{P}de");
    ASSERT_EQ(r.bursts.size(), 2u);
    EXPECT_EQ(r.bursts[0].first.entry, 2u);
    EXPECT_EQ(r.bursts[0].first.elapsedTicks, step);
    EXPECT_EQ(r.bursts[0].ticks, 2 * step);
    EXPECT_EQ(r.bursts[1].first.entry, 5u);
    EXPECT_EQ(r.bursts[1].ticks, step); // the pause before it is not its own
    const BurstCounts& counts = r.analysis->productionBursts();
    EXPECT_EQ(counts.longestCharacters, 3u);
    EXPECT_EQ(counts.characters[static_cast<std::size_t>(BurstEnd::pause)], 3u);
}

struct ExpectedRevision {
    bool deletion;
    bool leadingEdge;
    std::uint64_t position;
    std::string text;
};

TEST(Revisions, AreRunsOfRemovalsOrOfTypingInsideTheText) {
    const struct {
        std::string_view script;
        std::vector<ExpectedRevision> revisions;
    } cases[] = {
        {"abc", {}},
        {"ab{BS}{BS}", {{true, true, 2, "ab"}}},
        {"{BS}ab{BS}", {{true, true, 2, "b"}}},             // one that removes nothing first
        {"ab{BS}{BS}{BS}c", {{true, true, 2, "ab"}}},       // and one inside the run
        {"ab{DEL}", {}},                                    // Delete at the text's end
        {"abcd{L}{L}{BS}xy", {{true, false, 2, "b"}, {false, false, 1, "xy"}}},
        {"abcd{L}{L}{BS}{DEL}", {{true, false, 2, "bc"}}}, // text order, both ways
        {"abcd{L}{L}{BS}{DEL}{BS}{DEL}", {{true, false, 2, "abcd"}}},
        {"ab{HOME}x{END}y", {{false, false, 0, "x"}}},
        {"ab{L}=1+1", {{false, false, 1, "=1+1"}}},
        {"ab{BS}{ESC}{BS}", {{true, true, 2, "b"}, {true, true, 1, "a"}}},
        {"ab{L}x{BS}", {{false, false, 1, "x"}, {true, false, 2, "x"}}},
    };
    for (const auto& c : cases) {
        const Typed r = run(c.script);
        ASSERT_EQ(r.revisions.size(), c.revisions.size()) << c.script;
        for (std::size_t i = 0; i < c.revisions.size(); ++i) {
            const Revision& got = r.revisions[i];
            const ExpectedRevision& want = c.revisions[i];
            EXPECT_EQ(got.number, i + 1) << c.script;
            EXPECT_EQ(got.deletion, want.deletion) << c.script << " revision " << i;
            EXPECT_EQ(got.leadingEdge, want.leadingEdge) << c.script << " revision " << i;
            EXPECT_EQ(got.position, want.position) << c.script << " revision " << i;
            EXPECT_EQ(got.text, want.text) << c.script << " revision " << i;
            EXPECT_EQ(got.characters, want.text.size()) << c.script << " revision " << i;
        }
    }
}

// A held Backspace: each character it takes goes before those taken so far. A million and a
// half of them take a fraction of a second, where putting each at the front takes minutes.
TEST(Revisions, TakeAHeldBackspaceInLinearTime) {
    constexpr std::size_t n = 1'500'000;
    std::string typed;
    for (std::size_t i = 0; i < n; ++i) {
        typed += static_cast<char>('a' + i % 26);
    }
    std::string script = typed;
    for (std::size_t i = 0; i < n; ++i) {
        script += "{BS}";
    }
    const auto start = std::chrono::steady_clock::now();
    const Typed r = run(script);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    ASSERT_EQ(r.revisions.size(), 1u);
    EXPECT_EQ(r.revisions[0].characters, n);
    EXPECT_TRUE(r.revisions[0].text == typed);
}

TEST(Revisions, AreCountedWithoutTheirTexts) {
    // Two at the end, then "xyz" inside the text, then a Delete inside it: a second deletion.
    const Typed r = run("abcd{BS}{BS}{L}xyz{DEL}");
    const RevisionCounts& counts = r.analysis->revisions();
    EXPECT_EQ(counts.deletions, 2u);
    EXPECT_EQ(counts.leadingEdgeDeletions, 1u);
    EXPECT_EQ(counts.insertions, 1u);
    EXPECT_EQ(counts.charactersDeleted, 3u);
    EXPECT_EQ(counts.charactersInserted, 3u);
    EXPECT_EQ(r.analysis->text().length, 7u - 3u); // seven typed, the deletions' three gone
    ASSERT_EQ(r.revisions.size(), 3u);
    EXPECT_EQ(r.revisions[2].position, 4u);
    EXPECT_EQ(r.revisions[2].text, "b");
}

// Keystrokes at the given ticks, typing 'a' or removing with Backspace; at the default
// threshold and those `later`.
std::unique_ptr<SessionAnalysis> sliced(const std::vector<std::pair<std::uint32_t, bool>>& keys,
                                        std::uint32_t slices, std::span<const double> later = {}) {
    auto a = std::make_unique<SessionAnalysis>();
    AnalysisOptions options{.slices = slices};
    std::copy(later.begin(), later.end(), options.laterPauseSeconds.begin());
    options.laterPauses = later.size();
    EXPECT_EQ(startAnalysis(*a, EntryHeader{}, options), AnalysisStart::started);
    EntryEffect effect;
    for (const auto& [ticks, typing] : keys) {
        Entry entry;
        entry.tickCount = ticks;
        entry.key = typing ? 0x1E61 : 0x0E08;
        entry.action = keyAction(entry.key);
        analyzeEntry(*a, entry, effect);
    }
    EXPECT_FALSE(finishAnalysis(*a).slicesLost);
    return a;
}

TEST(TimeSlices, SplitTheTypingTimeEvenly) {
    // T = 400 ticks in four slices of 100: elapsed 0, 100, 150, 399, 400 fall in 0, 1, 1, 3, 3.
    const auto a = sliced({{0, true}, {100, true}, {150, false}, {399, true}, {400, true}}, 4);
    const auto s = a->slices();
    ASSERT_EQ(s.size(), 4u);
    const std::uint64_t keystrokes[] = {1, 2, 0, 2};
    const std::uint64_t lengths[] = {1, 1, 1, 3}; // the empty slice keeps the one before
    const std::uint64_t pauses[] = {0, 2, 0, 1}; // 100 and 50 ticks, then 249: all past 37
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i].counts.keystrokes, keystrokes[i]) << i;
        EXPECT_EQ(s[i].textLength, lengths[i]) << i;
        EXPECT_EQ(s[i].counts.pauses, pauses[i]) << i;
        EXPECT_DOUBLE_EQ(s[i].startSeconds, static_cast<double>(i * 400) / (4 * 18.20648193)) << i;
    }
    EXPECT_EQ(s[1].counts.removedCharacters, 1u);
    EXPECT_EQ(s[1].counts.pauseTicks, 150u);
    EXPECT_EQ(s[3].counts.pauseTicks, 249u);
    EXPECT_EQ(s[3].counts.textKeys, 2u);
}

// The slices' record keeps a step below 63 ticks in one byte and a longer one in seven bits a
// byte after a marker: every step on either side of those edges, and steps across midnight,
// with a slice for each keystroke, against the slices counted from the intervals as the man
// page defines them.
TEST(TimeSlices, CountEveryIntervalAtTheRecordsEdges) {
    constexpr double tps = 18.20648193;
    constexpr std::uint32_t day = 1573040;
    std::uint32_t pauseTicks = 0; // the least d with d / tps at least the default 2 s
    while (pauseTicks / tps < 2.0) {
        ++pauseTicks;
    }
    const std::vector<std::uint32_t> edges{0, 62, 63, 64, 127, 128, 16383, 16384};
    std::vector<std::uint32_t> intervals; // before each keystroke after the first
    std::vector<bool> typing{true};
    for (int round = 0; round < 45; ++round) {
        for (std::size_t i = 0; i < edges.size(); ++i) {
            intervals.push_back(edges[(i + static_cast<std::size_t>(round)) % edges.size()]);
            typing.push_back((i + static_cast<std::size_t>(round)) % 3 != 0);
        }
    }
    // Start late in the day, so that the count wraps at midnight.
    std::vector<std::pair<std::uint32_t, bool>> keys{{day - 40000, true}};
    std::uint32_t wraps = 0;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const std::uint32_t tick = (keys.back().first + intervals[i]) % day;
        wraps += tick < keys.back().first ? 1u : 0u;
        keys.emplace_back(tick, typing[i + 1]);
    }
    ASSERT_GE(wraps, 1u);
    const auto n = static_cast<std::uint32_t>(keys.size());
    ASSERT_LE(n, 1000u);
    const auto a = sliced(keys, n);
    std::uint64_t total = 0;
    for (const std::uint32_t d : intervals) {
        total += d;
    }
    // Keystroke i, at elapsed e, falls in slice min(N - 1, floor(e * N / T)).
    struct Expected {
        std::uint64_t keystrokes = 0, textKeys = 0, removed = 0, pauses = 0, pauseTicks = 0, length = 0;
    };
    std::vector<Expected> expected(n);
    std::uint64_t elapsed = 0;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::uint32_t d = i == 0 ? 0 : intervals[i - 1];
        elapsed += d;
        Expected& e = expected[std::min<std::uint64_t>(n - 1, elapsed * n / total)];
        ++e.keystrokes;
        if (keys[i].second) {
            ++e.textKeys;
            ++length;
        } else if (length > 0) {
            ++e.removed;
            --length;
        }
        if (i > 0 && d >= pauseTicks) {
            ++e.pauses;
            e.pauseTicks += d;
        }
        e.length = length;
    }
    ASSERT_EQ(a->slices().size(), n);
    for (std::uint32_t s = 0; s < n; ++s) {
        if (s > 0 && expected[s].keystrokes == 0) {
            expected[s].length = expected[s - 1].length;
        }
        const TimeSlice& got = a->slices()[s];
        SCOPED_TRACE("slice " + std::to_string(s));
        EXPECT_EQ(got.counts.keystrokes, expected[s].keystrokes);
        EXPECT_EQ(got.counts.textKeys, expected[s].textKeys);
        EXPECT_EQ(got.counts.removedCharacters, expected[s].removed);
        EXPECT_EQ(got.counts.pauses, expected[s].pauses);
        EXPECT_EQ(got.counts.pauseTicks, expected[s].pauseTicks);
        EXPECT_EQ(got.textLength, expected[s].length);
        EXPECT_EQ(got.startSeconds, static_cast<double>(s * total) / (n * tps));
        EXPECT_EQ(got.endSeconds, static_cast<double>((s + 1) * total) / (n * tps));
    }
    EXPECT_EQ(a->typingTicks(), total);
}

TEST(TimeSlices, WithoutTypingTimeOrWithMoreSlicesThanKeystrokes) {
    const auto still = sliced({{7, true}, {7, true}}, 3);
    ASSERT_EQ(still->slices().size(), 3u);
    EXPECT_EQ(still->slices()[0].counts.keystrokes, 2u);
    EXPECT_EQ(still->slices()[2].textLength, 2u);
    EXPECT_EQ(still->slices()[2].endSeconds, 0.0);
    const auto few = sliced({{0, true}, {10, true}}, 1000);
    EXPECT_EQ(few->slices()[0].counts.keystrokes, 1u);
    EXPECT_EQ(few->slices()[999].counts.keystrokes, 1u);
    EXPECT_EQ(few->slices()[500].textLength, 1u);
    const auto none = sliced({}, 2);
    EXPECT_EQ(none->slices()[1].textLength, 0u);
}

// Two million keystrokes leave more record than memory holds, so it is read back from its
// file, and more blocks than the marks between them keep; every slice's counts must be those
// of the keystrokes themselves, wherever the slices meet, at each of three thresholds counted
// in the one pass (2 s, and 0.1 s and 0.3 s, which make pauses of some of the short steps).
TEST(TimeSlices, HoldAcrossTheRecordsFile) {
    std::vector<std::pair<std::uint32_t, bool>> keys;
    std::uint32_t ticks = 0;
    for (std::uint32_t i = 0; i < 2'000'000; ++i) {
        ticks += i % 1000 == 999 ? 70000 : i % 7; // long steps take more than a byte
        keys.emplace_back(ticks % tickClock.unitsPerDay, i % 5 != 4 && i % 3001 > 40);
    }
    const std::array<double, 2> later{0.1, 0.3};
    for (const std::uint32_t n : {7u, 1000u}) {
        const auto analysis = sliced(keys, n, later);
        ASSERT_EQ(analysis->thresholds(), 3u);
        for (std::size_t t = 0; t < 3; ++t) {
            const SessionAnalysis* a = &analysis->atThreshold(t);
            SCOPED_TRACE("threshold " + std::to_string(a->pauseThresholdTicks()) + " ticks");
            const std::uint64_t total = a->typingTicks();
            std::vector<TimeSlice> expected(n);
            std::uint64_t elapsed = 0;
            std::uint64_t length = 0;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::uint32_t d =
                    i == 0 ? 0 : unitsBetween(tickClock, keys[i - 1].first, keys[i].first);
                elapsed += d;
                TimeSlice& s = expected[std::min<std::uint64_t>(n - 1, elapsed * n / total)];
                ++s.counts.keystrokes;
                if (keys[i].second) {
                    ++s.counts.textKeys;
                    ++length;
                } else if (length > 0) {
                    ++s.counts.removedCharacters;
                    --length;
                }
                if (i > 0 && d >= a->pauseThresholdTicks()) {
                    ++s.counts.pauses;
                    s.counts.pauseTicks += d;
                }
                s.textLength = length;
            }
            for (std::uint32_t s = 1; s < n; ++s) {
                if (expected[s].counts.keystrokes == 0) {
                    expected[s].textLength = expected[s - 1].textLength;
                }
            }
            ASSERT_EQ(a->slices().size(), n);
            for (std::uint32_t s = 0; s < n; ++s) {
                const TimeSlice& got = a->slices()[s];
                EXPECT_EQ(got.counts.keystrokes, expected[s].counts.keystrokes)
                    << n << " slices, slice " << s;
                EXPECT_EQ(got.counts.textKeys, expected[s].counts.textKeys)
                    << n << " slices, slice " << s;
                EXPECT_EQ(got.counts.removedCharacters, expected[s].counts.removedCharacters)
                    << n << " slices, slice " << s;
                EXPECT_EQ(got.counts.pauses, expected[s].counts.pauses)
                    << n << " slices, slice " << s;
                EXPECT_EQ(got.counts.pauseTicks, expected[s].counts.pauseTicks)
                    << n << " slices, slice " << s;
                EXPECT_EQ(got.textLength, expected[s].textLength) << n << " slices, slice " << s;
            }
            EXPECT_EQ(a->slices()[n - 1].textLength, a->text().length);
        }
    }
}

} // namespace
