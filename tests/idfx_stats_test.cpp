// typvue-stats on small IDFX logs, each showing one thing the logger records: the expected
// figures are worked out by hand from the format's rules (a key at the logger's position, a
// key and its replacement one edit, a paste one text key, insert events placed without keys,
// a clock in milliseconds that may run backwards) and from the definitions of the measures.
#include "csv_rows.h"
#include "key_script.h"
#include "stats_in_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using typvue::ExitStatus;

std::string fixture(const std::string& name) {
    return std::string(IDFX_FIXTURES) + "/wire-" + name + ".idfx";
}

support::InProcessRun run(const std::string& name, std::vector<std::string> options) {
    options.push_back(fixture(name));
    return support::runStatsWith(std::move(options));
}

Json json(const std::string& name) {
    const support::InProcessRun r = run(name, {"--json"});
    EXPECT_EQ(r.status, ExitStatus::done) << name << ": " << r.err;
    return Json::parse(r.out);
}

std::string text(const std::string& name) {
    return run(name, {"--text"}).out;
}

// What every log that follows the document counts, by name.
struct Counted {
    std::uint64_t unloggedMoves, lengthMismatches, clockBackwards, pastes, pastedCharacters;
};

void expectCounted(const Json& j, const Counted& c, const std::string& name) {
    EXPECT_EQ(j["unloggedMoves"], c.unloggedMoves) << name;
    EXPECT_EQ(j["lengthMismatches"], c.lengthMismatches) << name;
    EXPECT_EQ(j["clockBackwards"], c.clockBackwards) << name;
    EXPECT_EQ(j["pastes"], c.pastes) << name;
    EXPECT_EQ(j["pastedCharacters"], c.pastedCharacters) << name;
}

// Typing "abc", then "x" over the selected "bc" (the key at position 1, the text's cursor at
// 3: a move no key made), then "y". One edit: "bc" removed, a deletion that begins with the
// cursor at 1, so not at the leading edge, and "x" in its place, an insertion that "y" goes on.
// The key after a pause of 2.6 s.
TEST(IdfxLogs, AKeyAndItsReplacementAreOneEditADeletionAndAnInsertion) {
    EXPECT_EQ(text("replace"), "axy");
    const Json j = json("replace");
    expectCounted(j, {.unloggedMoves = 1, .lengthMismatches = 0, .clockBackwards = 0, .pastes = 0, .pastedCharacters = 0},
                  "replace");
    EXPECT_EQ(j["keystrokes"], 5);
    EXPECT_EQ(j["revisions"]["deletions"], 1);
    EXPECT_EQ(j["revisions"]["leadingEdgeDeletions"], 0);
    EXPECT_EQ(j["revisions"]["charactersDeleted"], 2);
    EXPECT_EQ(j["revisions"]["insertions"], 1);
    EXPECT_EQ(j["revisions"]["charactersInserted"], 2);
    EXPECT_EQ(j["removedCharacters"], 2);
    EXPECT_EQ(j["pauses"]["count"], 1);
    // 09:15:02.250 at the clock's 500000, the key at 504000.
    EXPECT_EQ(j["pauses"]["longestAt"], "09:15:06.25");
    const auto rows = support::csvRows(run("replace", {"--table", "revisions"}).out);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string> header = rows[0];
    const auto cell = [&](std::size_t row, const std::string& column) {
        const auto at = std::find(header.begin(), header.end(), column);
        return at == header.end() ? std::string("?") : rows[row][static_cast<std::size_t>(at - header.begin())];
    };
    EXPECT_EQ(cell(1, "kind"), "deletion");
    EXPECT_EQ(cell(1, "position"), "1");
    EXPECT_EQ(cell(1, "characters"), "2");
    EXPECT_EQ(cell(1, "text"), "bc");
    EXPECT_EQ(cell(1, "leadingEdge"), "false");
    EXPECT_EQ(cell(1, "time"), "09:15:06.25");
    EXPECT_EQ(cell(1, "entry"), "4");
    EXPECT_EQ(cell(2, "kind"), "insertion");
    EXPECT_EQ(cell(2, "position"), "1");
    EXPECT_EQ(cell(2, "characters"), "2");
    EXPECT_EQ(cell(2, "text"), "xy");
    EXPECT_EQ(cell(2, "entry"), "4");
}

// "ab", then a paste of "one two" between them (the key at 1, the cursor at 2), then
// Backspace over the selected " two" (the key at 4, the cursor at 8). The paste is a text
// keystroke of the run "ab" began at the text's end, with no keystroke between: no insertion.
TEST(IdfxLogs, APasteIsOneTextKeyThatTypesItsWholeValue) {
    EXPECT_EQ(text("paste"), "aoneb");
    const Json j = json("paste");
    expectCounted(j, {.unloggedMoves = 2, .lengthMismatches = 0, .clockBackwards = 0, .pastes = 1, .pastedCharacters = 7},
                  "paste");
    EXPECT_EQ(j["keystrokes"], 4);
    EXPECT_EQ(j["keys"]["text"], 3);
    EXPECT_EQ(j["keys"]["backspace"], 1);
    EXPECT_EQ(j["revisions"]["insertions"], 0);
    EXPECT_EQ(j["revisions"]["charactersInserted"], 0);
    EXPECT_EQ(j["revisions"]["deletions"], 1);
    EXPECT_EQ(j["revisions"]["charactersDeleted"], 4);
    EXPECT_EQ(j["text"]["characters"], 5);
}

// "abc", two arrows left, Delete with the replacement of the one character after the cursor:
// the Delete's own removal, applied once. A second removal would leave "a".
TEST(IdfxLogs, DeleteWithItsOwnOneCharacterReplacementRemovesOnce) {
    EXPECT_EQ(text("delete"), "ac");
    const Json j = json("delete");
    expectCounted(j, {.unloggedMoves = 0, .lengthMismatches = 0, .clockBackwards = 0, .pastes = 0, .pastedCharacters = 0},
                  "delete");
    EXPECT_EQ(j["keys"]["delete"], 1);
    EXPECT_EQ(j["keys"]["navigation"], 3);
    EXPECT_EQ(j["removedCharacters"], 1);
    EXPECT_EQ(j["revisions"]["deletions"], 1);
}

// "Dear " placed before the first key, which types "Sir" after it: no keystroke of its own,
// at the first key's time.
TEST(IdfxLogs, AnInsertEventIsTextPlacedAtTheFirstKeysTime) {
    EXPECT_EQ(text("insert"), "Dear Sir");
    const Json j = json("insert");
    EXPECT_EQ(j["keystrokes"], 3);
    EXPECT_EQ(j["comments"], 0);
    EXPECT_EQ(j["keys"]["text"], 3);
    EXPECT_EQ(j["text"]["characters"], 8);
    const auto rows = support::csvRows(run("insert", {"--csv"}).out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1][2], "501000"); // the first key's time
    EXPECT_EQ(rows[2][2], "501000");
}

// Keys at 501000, 503000 (exactly 2 s: a pause), 502900 (backwards: 0), 504899 (1.999 s: no
// pause) and 506899 (2 s again).
TEST(IdfxLogs, TheClockIsMillisecondsAndATimeThatRunsBackwardsIsAnIntervalOfZero) {
    const Json j = json("clock");
    EXPECT_EQ(j["clock"]["unitsPerSecond"], 1000.0);
    EXPECT_EQ(j["pauseThresholdTicks"], 2000);
    EXPECT_EQ(j["pauses"]["count"], 2);
    EXPECT_EQ(j["clockBackwards"], 1);
    EXPECT_DOUBLE_EQ(j["typingSeconds"].get<double>(), 5.999);
    EXPECT_DOUBLE_EQ(j["pauses"]["totalSeconds"].get<double>(), 4.0);
}

// "b" where the logger counts a text of 4 characters, "c" at position 9 of a text of 2 (cut to
// its end, no move), and two mouse events and a focus event between them.
TEST(IdfxLogs, LengthsAndPositionsTheTextDisagreesWithAreCountedAndIgnoredEventsByType) {
    EXPECT_EQ(text("counted"), "abc");
    const Json j = json("counted");
    expectCounted(j, {.unloggedMoves = 0, .lengthMismatches = 2, .clockBackwards = 0, .pastes = 0, .pastedCharacters = 0},
                  "counted");
    EXPECT_EQ(j["ignoredEvents"], Json::parse(R"({"focus": 1, "mouse": 2})"));
}

TEST(IdfxLogs, StrayBytesBeforeTheDeclarationAreSkippedAndSaidOnce) {
    const support::InProcessRun r = run("stray", {"--text"});
    EXPECT_EQ(r.status, ExitStatus::done);
    EXPECT_EQ(r.out, "ab");
    EXPECT_EQ(r.err, "typvue-stats: '" + fixture("stray") + "': 6 bytes before the XML declaration skipped\n");
}

// Cut inside the fourth key: the figures of the three complete ones, the reader's words and
// status 1.
TEST(IdfxLogs, ACutLogGivesTheFiguresUpToTheLastCompleteEventAndFails) {
    const support::InProcessRun r = run("cut", {"--text"});
    EXPECT_EQ(r.status, ExitStatus::failed);
    EXPECT_EQ(r.out, "abc");
    const std::string start = "typvue-stats: '" + fixture("cut") + "': the log is cut short at line ";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_TRUE(r.err.ends_with("; figures up to event 3\n")) << r.err;
    EXPECT_EQ(json("replace")["keystrokes"], 5); // the run after it starts afresh
}

// Keys are named from the virtual-key table; a virtual key has no keystroke word, scan code
// or ASCII value.
TEST(IdfxLogs, KeysAreVirtualKeysWithNoScanCodeOrAsciiValue) {
    const Json j = json("paste");
    bool backspace = false;
    for (const Json& key : j["keyCounts"]) {
        EXPECT_TRUE(key["keyWord"].is_null());
        backspace = backspace || key["key"] == "Backspace";
    }
    EXPECT_TRUE(backspace);
    const auto rows = support::csvRows(run("paste", {"--csv"}).out);
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string>& header = rows[0];
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    EXPECT_EQ(rows[3][column("key")], "V");
    EXPECT_EQ(rows[3][column("character")], "one two");
    EXPECT_EQ(rows[4][column("key")], "Backspace");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        EXPECT_EQ(rows[row][column("keyWord")], "");
        EXPECT_EQ(rows[row][column("scanCode")], "");
        EXPECT_EQ(rows[row][column("asciiValue")], "");
    }
}

TEST(IdfxLogs, FormatIsFoundByNameOrFirstBytesAndGivenOnTheCommandLine) {
    // XML in the first bytes, whatever the name.
    std::ifstream in(fixture("replace"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(support::runStatsOn(bytes, {"--text"}).out, "axy");
    // The command line decides: as a Typtra log the XML is no text of "axy".
    EXPECT_NE(run("replace", {"--text", "--format", "typtra"}).out, "axy");
    EXPECT_EQ(run("replace", {"--text", "--format", "idfx"}).out, "axy");
    // A Typtra log read as IDFX has no XML in it.
    const std::string typtra = support::scriptLog("hello");
    const support::InProcessRun asIdfx = support::runStatsOn(typtra, {"--format", "idfx"});
    EXPECT_EQ(asIdfx.status, ExitStatus::failed);
    EXPECT_NE(asIdfx.err.find("no XML in it; figures up to event 0"), std::string::npos) << asIdfx.err;
    const support::InProcessRun bad = run("replace", {"--format", "xml"});
    EXPECT_EQ(bad.status, ExitStatus::usage);
    EXPECT_EQ(bad.err, "typvue-stats: --format takes typtra or idfx, not 'xml' (see 'typvue-stats --help')\n");
}

// A folder stands for its .log and .idfx files; each is read in its own format.
TEST(IdfxLogs, AStudysFolderTakesItsLogAndIdfxFiles) {
    const support::ScratchDir dir;
    const std::string typtra = support::scriptLog("hi");
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.log", typtra}, {"b.IDFX", support::readFile(fixture("replace"))}, {"c.txt", "x"}}) {
        std::ofstream(dir.path + "/" + name, std::ios::binary) << bytes;
    }
    const support::InProcessRun r = support::runStatsWith({"--sessions", dir.path});
    EXPECT_EQ(r.status, ExitStatus::done) << r.err;
    const auto rows = support::csvRows(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::string>& header = rows[0];
    const auto column = static_cast<std::size_t>(std::find(header.begin(), header.end(), "keystrokes") - header.begin());
    EXPECT_EQ(rows[1][column], "2");
    EXPECT_EQ(rows[2][column], "5");
    EXPECT_TRUE(rows[2][0].ends_with("b.IDFX"));
}

// A paste far longer than the page's output buffer goes into the replay whole: each of its
// characters is a base-32 number of the edits, least significant digit first, a digit of 32
// or more followed by another ('a', 97, is "x3"). It once overran the buffer.
TEST(IdfxLogs, APastePastTheOutputBufferIsReplayedWhole) {
    std::ifstream in(std::string(IDFX_FIXTURES) + "/paste.idfx", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string pasted = "<value>Wie geht das?\nSo.</value>";
    ASSERT_NE(log.find(pasted), std::string::npos);
    const std::size_t characters = 50000;
    log.replace(log.find(pasted), pasted.size(), "<value>" + std::string(characters, 'a') + "</value>");
    // The paste is the last keystroke, so that no later position has to move.
    log = log.substr(0, log.find("    <event id=\"8\"")) + "</log>\n";
    const support::InProcessRun r = support::runStatsOn(log, {"--html", "-"});
    ASSERT_EQ(r.status, ExitStatus::done) << r.err;
    std::string encoded;
    for (std::size_t i = 0; i < characters; ++i) {
        encoded += "x3";
    }
    EXPECT_NE(r.out.find(encoded), std::string::npos);
    EXPECT_EQ(support::runStatsOn(log, {"--text"}).out.find(std::string(characters, 'a')), 7u);
}

} // namespace

// Long replacements at and around the full text's chunk edges (512, 1,024, 2,048 characters),
// at the text's start, middle and end, some after the key that made them, some after a key
// that typed a character, some after no key, each followed by typing or Backspace there. The
// S-notation and the page once corrupted their memory on such logs. Each must end normally.
TEST(IdfxLogs, LongReplacementsAtTheTextsChunkEdgesAreWrittenOut) {
    for (unsigned seed = 0; seed < 12; ++seed) {
        std::mt19937 random(seed);
        const auto upTo = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        std::size_t length = 0;
        long long time = 1000;
        int id = 0;
        std::string events;
        const auto key = [&](std::size_t position, const std::string& name, const std::string& value) {
            const long long start = time;
            time += upTo(50, 400);
            for (const std::string& part :
                 {std::string("<event id=\""), std::to_string(id++),
                  std::string("\" type=\"keyboard\"><part type=\"wordlog\"><position>"), std::to_string(position),
                  std::string("</position><documentLength>"), std::to_string(length + 1),
                  std::string("</documentLength></part><part type=\"winlog\"><startTime>"), std::to_string(start),
                  std::string("</startTime><endTime>"), std::to_string(start + 40), std::string("</endTime><key>"), name,
                  std::string("</key><value>"), value,
                  std::string("</value><keyboardstate></keyboardstate></part></event>\n")}) {
                events += part;
            }
        };
        const std::string typed = "abcdefgh \n";
        for (int i = upTo(1000, 5000); i > 0; --i) {
            const char c = typed[static_cast<std::size_t>(upTo(0, 9))];
            key(length, c == '\n' ? "VK_RETURN" : c == ' ' ? "VK_SPACE" : std::string("VK_") + char(c - 'a' + 'A'),
                c == '\n' ? "&#xA;" : std::string(1, c));
            ++length;
        }
        for (int j = upTo(5, 60); j > 0; --j) {
            const std::size_t places[] = {512, 1023, 1024, 1025, 2048, 0, length, length / 2};
            const long long wanted = static_cast<long long>(places[upTo(0, 7)]) + upTo(-3, 3);
            const std::size_t start = std::min<std::size_t>(length, static_cast<std::size_t>(std::max(0LL, wanted)));
            const std::size_t end = std::min<std::size_t>(length, start + static_cast<std::size_t>(upTo(0, 2500)));
            std::string newText;
            const std::size_t inserted = static_cast<std::size_t>(upTo(0, 3000));
            for (std::size_t k = 0; k < inserted; ++k) {
                const char c = "xyz \n"[upTo(0, 4)];
                newText += c == '\n' ? std::string("&#xA;") : std::string(1, c);
            }
            const int made = upTo(0, 2);
            if (made > 0) {
                key(start, "VK_X", made == 2 ? "x" : "");
            }
            for (const std::string& part :
                 {std::string("<event id=\""), std::to_string(id++),
                  std::string("\" type=\"replacement\"><part type=\"wordlog\"><start>"), std::to_string(start),
                  std::string("</start><end>"), std::to_string(end), std::string("</end><newtext>"), newText,
                  std::string("</newtext></part></event>\n")}) {
                events += part;
            }
            length = length - (end - start) + inserted;
            std::size_t position = start + inserted;
            for (int k = upTo(0, 30); k > 0; --k) {
                if (upTo(0, 1) == 0) {
                    key(position, "VK_Q", "q");
                    ++length;
                    ++position;
                } else if (position > 0) {
                    key(position, "VK_BACK", "&#x8;");
                    --length;
                    --position;
                }
            }
        }
        const std::string log = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log><meta><entry><key>__LogProgramVersion"
                                "</key><value>1</value></entry></meta><session></session>\n" +
                                events + "</log>\n";
        for (const std::vector<std::string>& output : {std::vector<std::string>{"--snotation"},
                                                         std::vector<std::string>{"--html", "-"}}) {
            const support::InProcessRun r = support::runStatsOn(log, output);
            EXPECT_EQ(r.status, ExitStatus::done) << "seed " << seed << ", " << output[0] << ": " << r.err;
        }
    }
}
