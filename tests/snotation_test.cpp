// The writing process as text: --linear and --snotation on the worked examples, the full
// text's tree against a plain list of the same edits, and the checks the fuzzer makes.
#include "key_script.h"
#include "log_bytes.h"
#include "session/full_text.h"
#include "session/snotation.h"
#include "snotation_check.h"
#include "stats/stats_run.h"
#include "stats_in_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace typvue;
using support::scriptLog;

support::InProcessRun runOn(const std::string& log, std::vector<std::string> options) {
    return support::runStatsOn(log, std::move(options));
}

std::string output(std::string_view script, const std::string& format) {
    const support::InProcessRun run = runOn(scriptLog(script), {format});
    EXPECT_EQ(run.status, ExitStatus::done) << script;
    return run.out;
}

// The worked examples: the keys typed, and the S-notation of them.
const struct {
    std::string_view script;
    std::string_view snotation;
    std::uint64_t revisions;
} workedExamples[] = {
    {"The cat sat{BS}{BS}{BS}slept.{CHOME}{R}{R}{R} black",
     "The{ black}\u2082 cat [sat]\u2081|\u2081slept.|\u2082", 2},
    {"The cat sat{L}{L}{L}{DEL}{DEL}{DEL}lay", "The cat [sat]\u2081|\u2081lay", 1},
    {"The cat sat{L}{L}{L}{L}{BS}{BS}{BS}dog{END} down.",
     "The [cat]\u2081|\u2082{dog}\u2082 sat|\u2081 down.", 2},
    {"abcdef{L}{L}{L}XYZ{L}{BS}{END}!", "abc{X[Y]\u2082Z}\u2081|\u2082def|\u2081!", 2},
    // Groups are flat: an insertion inside an earlier one splits it.
    {"ad{L}bc{L}X", "a{b}\u2081{X}\u2082{c}\u2081|\u2082d|\u2081", 2},
};

TEST(Snotation, WritesTheWorkedExamples) {
    for (const auto& example : workedExamples) {
        EXPECT_EQ(output(example.script, "--snotation"), example.snotation) << example.script;
    }
}

std::string subscript(std::uint64_t n) {
    static const std::string_view digits[] = {"\u2080", "\u2081", "\u2082", "\u2083", "\u2084",
                                              "\u2085", "\u2086", "\u2087", "\u2088", "\u2089"};
    const std::string decimal = std::to_string(n);
    std::string out;
    for (const char d : decimal) {
        out += digits[d - '0'];
    }
    return out;
}

TEST(Snotation, WritesNumbersInSubscriptDigits) {
    EXPECT_EQ(output("ab{L}{BS}", "--snotation"), "[a]\u2081b|\u2081");
    // Twelve insertions, each a b typed before the last: insertion n's break mark stands where
    // insertion n - 1 left the cursor, just after its b. Revisions 10 to 12 take two digits,
    // and typed digits stay as they are.
    std::string script = "1";
    for (int i = 0; i < 12; ++i) {
        script += "{L}b";
    }
    std::string expected = "{b}" + subscript(12);
    for (std::uint64_t n = 11; n >= 1; --n) {
        expected += "{b}" + subscript(n) + "|" + subscript(n + 1);
    }
    expected += "1|" + subscript(1);
    EXPECT_EQ(output(script, "--snotation"), expected);
}

// The stream itself, on the issue's example: abc, Left twice, X, Backspace. X is insertion 1
// and deletion 2; break 2 stands after X, before b, which is in no group, so it goes after
// both groups close; break 1 stands at the end, where writing stopped before the Left keys.
struct RecordedEvents {
    std::string events;
    std::size_t charactersWanted = SIZE_MAX;
    void add(char kind, std::uint64_t n) {
        events += kind;
        events += std::to_string(n);
        events += ' ';
    }
    void openInsertion(std::uint64_t n) { add('{', n); }
    void closeInsertion(std::uint64_t n) { add('}', n); }
    void openDeletion(std::uint64_t n) { add('[', n); }
    void closeDeletion(std::uint64_t n) { add(']', n); }
    void breakMark(std::uint64_t n) { add('|', n); }
    [[nodiscard]] bool wantsMore() const { return charactersWanted != 0; }
    void character(char c) {
        events += c;
        events += ' ';
        --charactersWanted;
    }
};

TEST(SnotationStream, GivesTheIssuesExampleInOrder) {
    SNotation n;
    addCharacter(n.text, 0, 'a', 0);
    addCharacter(n.text, 1, 'b', 0);
    addCharacter(n.text, 2, 'c', 0);
    addBreakMark(n.text, 3, 1);       // insertion 1 begins where writing stopped: the end
    addCharacter(n.text, 1, 'X', 1);  // typed after the a
    addBreakMark(n.text, 2, 2);       // deletion 2 begins where writing stopped: after the X
    removeCharacter(n.text, 1, 2);    // and takes it
    settleSnotation(n);
    RecordedEvents all;
    EXPECT_FALSE(readSnotation(n, all));
    EXPECT_EQ(all.events, "a {1 [2 X ]2 }1 |2 b c |1 ");
    // A sink that wants no more after the X: the groups close, the break marks waiting go.
    RecordedEvents two{.charactersWanted = 2};
    EXPECT_TRUE(readSnotation(n, two));
    EXPECT_EQ(two.events, "a {1 [2 X ]2 }1 ");
    RecordedEvents four{.charactersWanted = 4};
    EXPECT_FALSE(readSnotation(n, four));
    EXPECT_EQ(four.events, all.events);
}

// The page's S-notation read back as S-notation text: <ins> and <del> as braces and brackets
// closed by the number their title gives, which each shows too, break marks as | and their
// number, references as the characters they stand for.
std::string pageNotation(const std::string& page) {
    const std::string open = "<p class=\"snotation\" id=\"snotation\">";
    const std::size_t start = page.find(open);
    EXPECT_NE(start, std::string::npos);
    const std::size_t end = page.find("</p>", start);
    const std::string markup = page.substr(start + open.size(), end - start - open.size());
    std::string text;
    std::vector<std::uint64_t> groups;
    const auto numberAfter = [&](std::size_t at, std::string_view word) {
        return std::stoull(markup.substr(markup.find(word, at) + word.size()));
    };
    for (std::size_t at = 0; at < markup.size();) {
        const std::string_view rest = std::string_view(markup).substr(at);
        const std::size_t close = markup.find('>', at) + 1;
        if (rest.starts_with("<ins ") || rest.starts_with("<del ")) {
            groups.push_back(numberAfter(at, rest.starts_with("<ins ") ? "Insertion " : "Deletion "));
            text += rest[1] == 'i' ? '{' : '[';
            at = close;
        } else if (rest.starts_with("</ins>") || rest.starts_with("</del>")) {
            text += rest[2] == 'i' ? '}' : ']';
            text += subscript(groups.back());
            groups.pop_back();
            at = close;
        } else if (rest.starts_with("<span class=\"number\">")) {
            // Each insertion and deletion shows its number first, the number of its title.
            EXPECT_FALSE(groups.empty());
            EXPECT_EQ(numberAfter(at, "<span class=\"number\">"), groups.empty() ? 0 : groups.back());
            at = markup.find("</span>", at) + 7;
        } else if (rest.starts_with("<span class=\"break\"")) {
            text += "|" + subscript(numberAfter(at, "Revision "));
            at = markup.find("</span>", at) + 7;
        } else if (rest.starts_with("<")) {
            ADD_FAILURE() << "unexpected markup " << rest.substr(0, 20);
            break;
        } else if (rest.starts_with("&")) {
            const std::size_t semicolon = markup.find(';', at);
            const std::string name = markup.substr(at, semicolon + 1 - at);
            text += name == "&amp;" ? '&' : name == "&lt;" ? '<' : name == "&gt;" ? '>' : name == "&quot;" ? '"' : '\'';
            at = semicolon + 1;
        } else {
            text += markup[at++];
        }
    }
    EXPECT_TRUE(groups.empty());
    return text;
}

std::string pageOf(std::string_view script) {
    const support::InProcessRun run = runOn(scriptLog(script), {"--html", "-"});
    EXPECT_EQ(run.status, ExitStatus::done) << script;
    return run.out;
}

TEST(SnotationStream, TheTextAndThePageShowTheSameNotation) {
    const std::string_view example = "abc{L}{L}X{BS}";
    const std::string expected = "a{[X]\u2082}\u2081|\u2082bc|\u2081";
    EXPECT_EQ(output(example, "--snotation"), expected);
    EXPECT_EQ(pageNotation(pageOf(example)), expected);
    for (const auto& e : workedExamples) {
        EXPECT_EQ(pageNotation(pageOf(e.script)), e.snotation) << e.script;
    }
    // A long session with markup characters of its own, breaks at every kind of place and
    // numbers of many digits.
    std::mt19937 random(11);
    const std::string_view keys[] = {"{BS}", "{DEL}", "{L}", "{R}", "{HOME}", "{END}", "{CHOME}", "{CEND}", "{UP}"};
    std::string script;
    for (int i = 0; i < 5000; ++i) {
        const auto roll = random() % 10;
        script += roll < 6 ? std::string(1, "ab <&>\"'\n"[random() % 9]) : std::string(keys[random() % 9]);
    }
    const std::string text = output(script, "--snotation");
    EXPECT_GT(text.size(), 5000u);
    EXPECT_EQ(pageNotation(pageOf(script)), text);
}

TEST(Snotation, KeepsTheLogsOwnMarkupCharacters) {
    EXPECT_EQ(output("[a]{BS}|", "--snotation"), "[a[]]\u2081|\u2081|");
}

TEST(Snotation, IsEmptyWithoutText) {
    EXPECT_EQ(output("{ESC}{BS}{DEL}{L}", "--snotation"), "");
}

TEST(Snotation, MeetsTheFuzzersChecksOnTheExamples) {
    for (const auto& example : workedExamples) {
        const std::string text = output(example.script, "--text");
        EXPECT_EQ(support::snotationFault(output(example.script, "--snotation"), text, example.revisions), "")
            << example.script;
    }
}

// The checks themselves catch what they are there for.
TEST(Snotation, ChecksFindWhatIsWrong) {
    const std::string_view good = "abc{X[Y]\u2082Z}\u2081|\u2082def|\u2081!";
    EXPECT_EQ(support::snotationFault(good, "abcXZdef!", 2), "");
    const struct {
        std::string_view snotation;
        std::string_view text;
        std::uint64_t revisions;
    } faults[] = {
        {good, "abcXYZdef!", 2},                                   // a removed character counted
        {good, "abcXZdef!", 3},                                    // a break mark missing
        {"abc{X[Y]\u2082Z}\u2081|\u2081def|\u2081!", "abcXZdef!", 2}, // a break mark twice
        {"abc{X[Y]\u2082Z|\u2082def|\u2081!", "abcXZdef!", 2},     // a brace left open
        {"abc{X[Y]\u2082Z}|\u2082def|\u2081!", "abcXZdef!", 2},    // a group without its number
        {"ab\xC3", "ab\xC3", 0},                                   // not UTF-8
    };
    for (const auto& f : faults) {
        EXPECT_NE(support::snotationFault(f.snotation, f.text, f.revisions), "") << f.snotation;
    }
    EXPECT_NE(support::utf8Fault("\xED\xA0\x80"), ""); // a surrogate
    EXPECT_EQ(support::utf8Fault("caf\xC3\xA9 \xE2\x82\x81"), "");
}

TEST(Linear, WritesTheExample) {
    // 44, 53 and 64 ticks are 2.417, 2.911 and 3.515 seconds.
    EXPECT_EQ(output("Hello.{P44} World{P53}\n{P64}N", "--linear"), "Hello.<2.4> World<2.9>\n<3.5>N");
}

TEST(Linear, WritesEveryKindOfEntry) {
    const struct {
        std::string_view script;
        std::string_view linear;
    } cases[] = {
        // 40 ticks are 2.197 seconds; the pause stands after the comment, right before its key.
        {"a{#note}{P40}b", "a<<note>><2.2>b"},
        {"ab{BS}{0x4BE0}{0x2100}{0x0000}", "ab[Backspace][Gray Left Arrow][Alt F][Unknown]"},
        {"\t\x82{#caf\x82}", "\t\u00E9<<caf\u00E9>>"}, // code page 437 as UTF-8
        {"{P36}a{P36}b{P37}c", "ab<2.0>c"},           // 36 ticks fall short of two seconds
        {"{P65535}a{P65535}b", "a<3599.5>b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string out = output(c.script, "--linear");
        EXPECT_EQ(out, c.linear) << c.script;
        EXPECT_EQ(support::utf8Fault(out), "") << c.script;
    }
}

TEST(ProcessText, IsAFormatOfItsOwn) {
    const std::string log = scriptLog("ab");
    for (const auto& pair : std::vector<std::vector<std::string>>{{"--linear", "--json"},
                                                                  {"--linear", "--snotation"},
                                                                  {"--snotation", "--csv"},
                                                                  {"--snotation", "--table", "bursts"},
                                                                  {"--text", "--linear"}}) {
        EXPECT_EQ(runOn(log, pair).status, ExitStatus::usage) << pair[0] << " " << pair[1];
    }
    const support::ScratchDir dir;
    const std::string svg = dir.path + "/graph.svg";
    for (const std::string format : {"--linear", "--snotation"}) {
        const support::InProcessRun run = runOn(log, {format, "--svg", svg});
        EXPECT_EQ(run.status, ExitStatus::done);
        EXPECT_EQ(run.out, "ab");
        EXPECT_FALSE(support::readFile(svg).empty());
    }
}

// The plain account of the full text: a list of characters and break marks, edited at live
// positions exactly as the definitions say, in linear time.
struct PlainElement {
    bool breakMark = false;
    char c = 0;
    std::uint64_t insertion = 0; // a break mark's number
    std::uint64_t deletion = 0;
};

// The list index of live position k: after everything before the (k+1)-th standing character.
std::size_t plainPlace(const std::vector<PlainElement>& list, std::uint64_t k) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].breakMark && list[i].deletion == 0 && k-- == 0) {
            return i;
        }
    }
    return list.size();
}

std::vector<PlainElement> elementsOf(FullText& text) {
    settleFullText(text);
    std::vector<PlainElement> list;
    for (std::uint32_t id = text.first; id != 0; id = text.chunks[id].next) {
        const FullChunk& chunk = text.chunks[id];
        std::uint64_t insertion = 0;
        std::uint64_t deletion = 0;
        MarkCursor cursor;
        TextMark mark;
        bool more = nextMark(chunk.marks, cursor, mark);
        for (std::size_t at = 0; at <= chunk.characters.size(); ++at) {
            for (; more && mark.offset == at; more = nextMark(chunk.marks, cursor, mark)) {
                switch (mark.kind) {
                case MarkKind::breakMark: list.push_back({.breakMark = true, .insertion = mark.number}); break;
                case MarkKind::insertion: insertion = mark.number; break;
                case MarkKind::deletion: deletion = mark.number; break;
                }
            }
            if (at < chunk.characters.size()) {
                list.push_back({.c = chunk.characters[at], .insertion = insertion, .deletion = deletion});
            }
        }
    }
    return list;
}

bool sameElements(const std::vector<PlainElement>& a, const std::vector<PlainElement>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].breakMark != b[i].breakMark || a[i].c != b[i].c || a[i].insertion != b[i].insertion ||
            a[i].deletion != b[i].deletion) {
            return false;
        }
    }
    return true;
}

// The tree and the plain list, given the same edits.
struct BothTexts {
    FullText text;
    std::vector<PlainElement> plain;
    std::uint64_t standing = 0;
};

void addBreakMarkToBoth(BothTexts& both, std::uint64_t k, std::uint64_t number) {
    addBreakMark(both.text, k, number);
    both.plain.insert(both.plain.begin() + static_cast<std::ptrdiff_t>(plainPlace(both.plain, k)),
                      {.breakMark = true, .insertion = number});
}

void addCharacterToBoth(BothTexts& both, std::uint64_t k, char c, std::uint64_t insertion) {
    addCharacter(both.text, k, c, insertion);
    both.plain.insert(both.plain.begin() + static_cast<std::ptrdiff_t>(plainPlace(both.plain, k)),
                      {.c = c, .insertion = insertion});
    ++both.standing;
}

void removeCharacterFromBoth(BothTexts& both, std::uint64_t k, std::uint64_t deletion) {
    removeCharacter(both.text, k, deletion);
    both.plain[plainPlace(both.plain, k)].deletion = deletion;
    --both.standing;
}

// Edits bunched where chunks fill and split: typing at the end, at the start and at one
// place, removals and break marks among them; numbers past 32 bits, and numbers whose values
// and steps cross what one, two and three bytes of a varint hold.
TEST(FullTextTree, HoldsWhatAPlainListHolds) {
    const struct {
        unsigned seed;
        std::uint64_t firstNumber;
    } cases[] = {{1, 0}, {2, 0}, {3, std::uint64_t{1} << 33}, {4, 40}, {5, 8150}, {6, (std::uint64_t{1} << 20) - 100}};
    for (const auto& c : cases) {
        std::mt19937 random(c.seed);
        auto below = [&](std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
        BothTexts both;
        const std::uint64_t& standing = both.standing;
        std::uint64_t number = c.firstNumber;
        std::uint64_t spot = 0;
        for (int step = 0; step < 6000; ++step) {
            const std::uint64_t roll = below(100);
            const std::uint64_t k = roll < 40 ? standing : roll < 50 ? 0 : roll < 75 ? std::min(spot, standing) : below(standing + 1);
            spot = roll % 7 == 0 ? below(standing + 1) : spot;
            if (roll % 5 == 0) {
                addBreakMarkToBoth(both, k, ++number);
            } else if (roll % 5 == 1 && standing > 0) {
                removeCharacterFromBoth(both, std::min(k, standing - 1), ++number);
            } else {
                addCharacterToBoth(both, k, static_cast<char>('a' + below(26)), roll % 3 == 0 ? number : 0);
            }
            if (step % 97 == 0 || step == 5999) {
                ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain)) << "seed " << c.seed << " step " << step;
            }
        }
        EXPECT_EQ(both.text.standing, standing);
        EXPECT_GT(both.text.chunks.size(), 40u); // the edits made many chunks
    }
}

void addCharactersToBoth(BothTexts& both, std::uint64_t k, const std::string& characters, std::uint64_t insertion) {
    addCharacters(both.text, k, characters, insertion);
    std::size_t at = plainPlace(both.plain, k);
    for (const char c : characters) {
        both.plain.insert(both.plain.begin() + static_cast<std::ptrdiff_t>(at++), {.c = c, .insertion = insertion});
    }
    both.standing += characters.size();
}

void removeCharactersFromBoth(BothTexts& both, std::uint64_t k, std::uint64_t count, std::uint64_t deletion) {
    removeCharacters(both.text, k, count, deletion);
    for (std::uint64_t i = 0; i < count; ++i) {
        both.plain[plainPlace(both.plain, k)].deletion = deletion;
    }
    both.standing -= count;
}

// Edits that go back and forth between many places far apart, more than the text keeps
// spelled out at once, runs of characters put in and removed across chunks' edges, and
// typing at the end between them, so that chunks are cut while the end has grown; read back
// only at the end, or settled now and then.
TEST(FullTextTree, HoldsWhatAPlainListHoldsWithEditsAllOver) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        auto below = [&](std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
        BothTexts both;
        const std::uint64_t& standing = both.standing;
        std::uint64_t number = 0;
        std::vector<std::uint64_t> spots(40, 0);
        const bool settleNowAndThen = seed % 2 == 0;
        for (int step = 0; step < 2500; ++step) {
            const std::uint64_t roll = below(100);
            std::uint64_t& spot = spots[below(spots.size())];
            spot = std::min(spot, standing);
            if (roll % 11 == 0) {
                spot = below(standing + 1);
            }
            const std::uint64_t k = roll < 20 ? standing : roll < 25 ? 0 : spot;
            const std::uint64_t numbered = roll % 3 == 0 ? 0 : ++number;
            if (roll % 6 == 0) {
                addBreakMarkToBoth(both, k, ++number);
            } else if (roll % 6 == 1 && k < standing) {
                removeCharacterFromBoth(both, k, ++number);
            } else if (roll % 6 == 2 && k < standing) {
                const std::uint64_t count = std::min<std::uint64_t>(standing - k, 1 + below(roll < 50 ? 200 : 20));
                removeCharactersFromBoth(both, k, count, ++number);
            } else if (roll % 6 == 3) {
                std::string run(1 + below(roll < 50 ? 200 : 20), 'x');
                for (char& c : run) {
                    c = static_cast<char>('a' + below(26));
                }
                addCharactersToBoth(both, k, run, numbered);
                spot = k + run.size();
            } else {
                addCharacterToBoth(both, k, static_cast<char>('a' + below(26)), numbered);
                spot = k + 1;
            }
            if (settleNowAndThen && step % 250 == 0) {
                ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain)) << "seed " << seed << " step " << step;
            }
        }
        ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain)) << "seed " << seed;
        EXPECT_EQ(both.text.standing, standing);
        EXPECT_GT(both.text.chunks.size(), 100u) << seed; // far more chunks than are held spelled out
    }
}

// Marks pile up at one place: break marks with nothing between them, more than a chunk is
// split for, then a character and its removal over and over there, as a writer who types a
// character and takes it back does; and break marks at a chunk's very end.
TEST(FullTextTree, HoldsManyMarksAtOnePlace) {
    BothTexts both;
    std::uint64_t number = 0;
    for (int i = 0; i < 300; ++i) {
        addCharacterToBoth(both, both.standing, 'a', 0);
    }
    for (int i = 0; i < 200; ++i) {
        addBreakMarkToBoth(both, 150, ++number);
    }
    ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain));
    for (int i = 0; i < 400; ++i) {
        addBreakMarkToBoth(both, 150, ++number);
        addCharacterToBoth(both, 150, 'b', number);
        addBreakMarkToBoth(both, 151, ++number);
        removeCharacterFromBoth(both, 150, number);
    }
    ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain));
    for (int i = 0; i < 200; ++i) {
        addBreakMarkToBoth(both, both.standing, ++number);
        addCharacterToBoth(both, both.standing, 'c', i % 2 == 0 ? 0 : number);
    }
    ASSERT_TRUE(sameElements(elementsOf(both.text), both.plain));
    EXPECT_EQ(both.text.standing, both.standing);
}

// Separate deletions next to each other, as Ctrl End and Backspace over and over, each begin
// where the one before left off, after all the characters removed: their break marks pile up
// at one place, at the text's end or before a character still standing. However many there
// are, the tree holds what the plain list holds and no chunk's marks grow past a bound, so
// no edit costs more than a chunk's work.
std::size_t mostMarkBytes(FullText& text) {
    settleFullText(text);
    std::size_t most = 0;
    for (std::uint32_t id = text.first; id != 0; id = text.chunks[id].next) {
        most = std::max(most, text.chunks[id].marks.size());
    }
    return most;
}

TEST(FullTextTree, CutsOffAPileOfBreakMarks) {
    for (const bool beforeStanding : {false, true}) {
        for (const std::size_t n : {std::size_t{3000}, std::size_t{200000}}) {
            BothTexts both;
            const bool plain = n <= 3000;
            const auto type = [&](char c) {
                plain ? addCharacterToBoth(both, both.standing, c, 0) : addCharacter(both.text, both.standing, c, 0);
                both.standing += plain ? 0 : 1;
            };
            for (std::size_t i = 0; i < n; ++i) {
                type('a');
            }
            if (beforeStanding) {
                type('b');
            }
            for (std::uint64_t number = 1; number <= n; ++number) {
                const std::uint64_t at = both.standing - (beforeStanding ? 1 : 0);
                if (plain) {
                    addBreakMarkToBoth(both, at, number);
                    removeCharacterFromBoth(both, at - 1, number);
                } else {
                    addBreakMark(both.text, at, number);
                    removeCharacter(both.text, at - 1, number);
                    --both.standing;
                }
            }
            if (plain) {
                EXPECT_TRUE(sameElements(elementsOf(both.text), both.plain)) << beforeStanding;
            }
            EXPECT_EQ(both.text.standing, beforeStanding ? 1u : 0u);
            EXPECT_LE(mostMarkBytes(both.text), 2 * fullChunkMarkBytes) << n << " " << beforeStanding;
        }
    }
}

// The same through the whole program, at a size that takes a fraction of a second in linear
// time and tens of seconds in quadratic: Ctrl End and Backspace, and Left and Delete, after
// n characters. Both give n deletions of one character each, from the end, each beginning at
// the end: [a]n ... [a]1 and then the break marks |1 ... |n; the page shows the first part.
TEST(Snotation, SeparateDeletionsNextToEachOtherTakeLinearTime) {
    constexpr std::size_t n = 100000;
    std::string expected;
    for (std::uint64_t number = n; number >= 1; --number) {
        expected += "[a]";
        expected += subscript(number);
    }
    for (std::uint64_t number = 1; number <= n; ++number) {
        expected += '|';
        expected += subscript(number);
    }
    const std::uint16_t ctrlEnd = 0x7500;
    const std::uint16_t backspace = 0x0E08;
    const std::uint16_t left = 0x4B00;
    const std::uint16_t deleteKey = 0x5300;
    // Against steady typing of as many entries, timed here too, so that a slower build (the
    // sanitizers') or a busy machine moves both.
    const auto timed = [](const std::string& log, support::InProcessRun& text, support::InProcessRun& page) {
        const auto start = std::chrono::steady_clock::now();
        text = runOn(log, {"--snotation"});
        page = runOn(log, {"--html", "-"});
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    support::InProcessRun text{};
    support::InProcessRun page{};
    const double steady = timed(support::repeatedKeysLog(n, {0x1E61, 0x1E61}), text, page);
    EXPECT_EQ(text.out, std::string(3 * n, 'a'));
    for (const std::string& log : {support::repeatedKeysLog(n, {ctrlEnd, backspace}), support::repeatedKeysLog(n, {left, deleteKey})}) {
        const double seconds = timed(log, text, page);
        EXPECT_EQ(text.out, expected);
        // The page holds its bound's worth of the same notation.
        const std::string shown = pageNotation(page.out);
        EXPECT_GT(shown.size(), std::size_t{10000});
        EXPECT_TRUE(expected.starts_with(shown));
        EXPECT_LT(seconds, 10 * steady + 1.0) << "steady typing took " << steady << " s";
    }
}

// A longer session through the whole program: its S-notation meets the fuzzer's checks.
TEST(Snotation, MeetsTheChecksOnALongSession) {
    std::mt19937 random(7);
    const std::string_view keys[] = {"{BS}", "{DEL}", "{L}", "{R}", "{HOME}", "{END}", "{CHOME}", "{CEND}", "{UP}"};
    std::string script;
    for (int i = 0; i < 20000; ++i) {
        const auto roll = random() % 10;
        script += roll < 7 ? std::string(1, "abc de\nf"[random() % 8]) : std::string(keys[random() % 9]);
    }
    const std::string text = output(script, "--text");
    const std::string json = output(script, "--json");
    auto field = [&](std::string_view name) {
        const std::size_t at = json.find(name);
        return std::stoull(json.substr(at + name.size()));
    };
    const std::uint64_t revisions = field("\"deletions\": ") + field("\"insertions\": ");
    EXPECT_GT(revisions, 1000u);
    EXPECT_EQ(support::snotationFault(output(script, "--snotation"), text, revisions), "");
}

} // namespace
