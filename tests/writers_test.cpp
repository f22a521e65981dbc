// typvue-stats' writers, run in this process: the CSV's guard against spreadsheet formulas,
// control characters shown as pictures where people read, numbers for people and for
// machines against printf, and the graph's size bound on the largest texts a log can hold.
#include "csv_rows.h"
#include "key_script.h"
#include "log_bytes.h"
#include "stats/stats_run.h"
#include "stats_in_process.h"
#include "temp_files.h"
#include "writers/control_pictures.h"
#include "writers/number_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace typvue;
using namespace support;

// The PC timer's rate, used to turn ticks into seconds: 37 ticks / 18.20648193 = 2.032 s.
constexpr double ticksPerSecond = 18.20648193;

// What typvue-stats writes to standard output for `log` and `options`, run in this process.
std::string statsOutput(std::string_view log, std::vector<std::string> options) {
    // A failed run is reported with its error text but does not stop here, since a function that
    // returns a value cannot use ASSERT. The caller's own checks then run on whatever was written.
    const InProcessRun r = runStatsOn(log, std::move(options));
    EXPECT_EQ(r.status, ExitStatus::done) << r.err;
    return r.out;
}

std::string printfText(const char* format, double value) {
    // Room for the longest number asked for: DBL_MAX has 309 digits before its decimal point.
    char text[512];
    (void)std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string roundTrip(double value) {
    char text[numberRoom];
    // The writer's result marks where the text in the buffer ends, so no terminating zero is
    // relied on.
    return {text, putRoundTrip(text, value)};
}

// Columns count from 0 in a row of 17. In the comment rows expected below, column 11 is the last
// of the eight empty fields and column 13 holds the comment.
constexpr std::size_t characterColumn = 11;
constexpr std::size_t commentColumn = 13;

// A comment that begins with =, +, -, @, tab or CR gets an apostrophe in front. CSV quoting comes
// after that, so the apostrophe stands inside the quotes: CR and x become "'CR x" as one quoted
// cell. A blank or an apostrophe in first place needs no guard, even with = right behind it.
TEST(CsvFormulas, LogTextsThatASpreadsheetWouldRunGetAnApostrophe) {
    const struct {
        const char* comment; // code page 437
        const char* cell;    // as the CSV file holds it
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1+2", "'+1+2"},
        {"-2", "'-2"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=\x82", "'=\xC3\xA9"}, // code page 437 e acute, in UTF-8
        {"a=b", "a=b"},          // only the first character counts
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"x, \"y\"", "\"x, \"\"y\"\"\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string csv = statsOutput(
            logHeader(1, 2, 1999, 0, "=creator") + commentEntry(0, c.comment), {"--csv"});
        // Four fields, eight empty ones, a 0 in column 12, the comment in column 13 and three
        // empty fields after it: 17 in all.
        const std::string row =
            "1,comment,0,00:00:00.00," + std::string(8, ',') + "0," + c.cell + ",,,\r\n";
        // Takes everything after the header line, so an extra row or a wrong line end fails as
        // well as a wrong cell.
        EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), row) << c.comment;
    }
}

// The apostrophe is for comments only: a typed "=" must remain a single character in its column,
// or the recorded keystroke would read as two.
TEST(CsvFormulas, TheCharacterColumnHoldsOneKeystrokeAsItIs) {
    std::string log = logHeader(1, 2, 1999, 0, "x");
    // Each word has the key's scan code in the high byte and the character in the low one: 0x0D3D
    // is scan code 0x0D with 0x3D, "=".
    const std::uint16_t words[] = {0x0D3D, 0x0D2B, 0x0C2D, 0x0340}; // = + - @
    for (std::size_t i = 0; i < std::size(words); ++i) {
        log += keystrokeEntry(static_cast<std::uint32_t>(i), words[i]);
    }
    const auto rows = csvRows(statsOutput(log, {"--csv"}));
    // The header and four keystrokes. This and the column count are asserted because the lines
    // below index into the rows.
    ASSERT_EQ(rows.size(), 5u);
    const char* characters[] = {"=", "+", "-", "@"};
    for (std::size_t i = 0; i < std::size(characters); ++i) {
        ASSERT_EQ(rows[i + 1].size(), 17u);
        EXPECT_EQ(rows[i + 1][characterColumn], characters[i]);
        EXPECT_EQ(rows[i + 1][commentColumn], "");
    }
}

// The same kinds of text that get an apostrophe in the CSV must come through JSON without one. The
// only change allowed is JSON's own escaping, a backslash before each quote.
TEST(CsvFormulas, TheJsonKeepsTextsExact) {
    const std::string log =
        logHeader(1, 2, 1999, 0, "=cmd|' /C calc'!A0") + keystrokeEntry(0, 0x1E61) +
        commentEntry(1, "=HYPERLINK(\"http://x\",\"y\")") + commentEntry(2, "-2");
    const std::string json = statsOutput(log, {"--json"});
    EXPECT_NE(json.find("\"creator\": \"=cmd|' /C calc'!A0\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"comment\": \"=HYPERLINK(\\\"http://x\\\",\\\"y\\\")\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"comment\": \"-2\""), std::string::npos) << json;
}

TEST(ControlPictures, StandInForControlCharacters) {
    const struct {
        // A std::string rather than a char pointer, because the NUL case would otherwise end
        // before its only character.
        std::string text;
        std::string shown;
    } cases[] = {
        {"\x1B", "\xE2\x90\x9B"},                               // ESC: U+241B
        {"\r", "\xE2\x90\x8D"},                                 // CR: U+240D
        {"\n", "\xE2\x90\x8A"},                                 // LF: U+240A
        {std::string(1, '\0'), "\xE2\x90\x80"},                 // NUL: U+2400
        {"\x7F", "\xE2\x90\xA1"},                               // DEL: U+2421
        {"\x1F", "\xE2\x90\x9F"},                               // U+241F
        {"\t", "\xE2\x90\x89"},                                 // U+2409
        {"a\x1B]0;t\x07z", "a\xE2\x90\x9B]0;t\xE2\x90\x87z"},   // a title sequence, harmless
        {"Caf\xC3\xA9 ~ <&> \"q\"", "Caf\xC3\xA9 ~ <&> \"q\""}, // text, UTF-8 included, untouched
        {"", ""},
    };
    for (const auto& c : cases) {
        // A control character c becomes U+2400 + c, so ESC, 0x1B, is U+241B with the UTF-8 bytes
        // E2 90 9B. DEL lies outside that run and has its own picture, U+2421.
        EXPECT_EQ(withControlPictures(c.text), c.shown) << c.text;
    }
}

TEST(ControlPictures, TheSummaryNeverPassesTheCreatorsControlsToTheTerminal) {
    // Holds a sequence that sets a terminal's title, one that clears the screen, and a line break
    // followed by what looks like another line of the summary. All of it must end up as visible
    // characters within the creator's own line.
    const std::string creator = "A\x1B]0;owned\x07\x1B[2J\r\nLog           fake\x7F";
    const std::string log = logHeader(1, 2, 1999, 0, creator) + keystrokeEntry(0, 0x1E61);
    std::string summary = statsOutput(log, {});
    EXPECT_NE(
        summary.find("A\xE2\x90\x9B]0;owned\xE2\x90\x87\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x8A"
                     "Log           fake\xE2\x90\xA1"),
        std::string::npos)
        << summary;
    // Apart from the line ends, nothing below a blank and no DEL.
    std::size_t lines = 0;
    for (std::size_t at = summary.find('\n'); at != std::string::npos; at = summary.find('\n')) {
        summary.erase(at > 0 && summary[at - 1] == '\r' ? at - 1 : at,
                      summary[at - 1] == '\r' ? 2 : 1);
        ++lines;
    }
    // Shows that there was a real summary to look through; the loop below would pass on an empty
    // one.
    EXPECT_GT(lines, 10u);
    for (const char c : summary) {
        // The cast matters where char is signed: the UTF-8 bytes of the pictures are 0x80 and
        // above and would otherwise compare as negative, below the blank.
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << static_cast<int>(c);
    }
    // The machine outputs keep it exact.
    EXPECT_NE(
        statsOutput(log, {"--json"}).find("\"creator\": \"A\\u001b]0;owned\\u0007\\u001b[2J\\r\\n"),
        std::string::npos);
}

// The threshold is shown with as many decimals as it needs, so 0.1 is not padded to 0.10 and 2
// does not become 2.0. With a single keystroke there is no interval, hence "0 of" at every
// threshold.
TEST(SummaryNumbers, TheThresholdIsWrittenAsGiven) {
    const struct {
        const char* pause;
        const char* shown;
    } cases[] = {{"0.1", "0.1"}, {"0.7", "0.7"},   {"1.5", "1.5"},
                 {"2", "2"},     {"3600", "3600"}, {"0.3", "0.3"}};
    const std::string log = logHeader(1, 2, 1999, 0, "x") + keystrokeEntry(0, 0x1E61);
    for (const auto& c : cases) {
        const std::string summary = statsOutput(log, {"--pause", c.pause});
        EXPECT_NE(summary.find(std::string("0 of ") + c.shown + " s or more"), std::string::npos)
            << summary;
    }
}

TEST(SummaryNumbers, FiguresKeepTheirDecimals) {
    // 37 ticks are 2.0322... s, a pause at the threshold of 2 s.
    const std::string log =
        logHeader(1, 2, 1999, 0, "x") + keystrokeEntry(0, 0x1E61) + keystrokeEntry(37, 0x1E61);
    const std::string summary = statsOutput(log, {});
    // The only interval is a pause, so it counts in the typing time but not in the active time:
    // 2.03 s in all, 0.00 s active.
    EXPECT_NE(summary.find("Typing time   2.03 s, of which 0.00 s active"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("1 of 2 s or more, 2.03 s in all, longest 2.03 s at 00:00:02.03"),
              std::string::npos)
        << summary;
}

TEST(SummaryNumbers, FixedDecimalsRoundAsPrintfDoes) {
    // Mostly values that look like halves at two decimals. 0.125 is an exact tie, its upper
    // neighbour at the end of the list must give 0.13, and 1.005 is stored slightly below its
    // decimal value and so gives 1.00. The huge and tiny ones test the full digit string and the
    // fall to zero.
    const double values[] = {0.0,
                             0.005,
                             0.015,
                             0.125,
                             0.375,
                             1.005,
                             2.675,
                             9.995,
                             99.95,
                             0.05,
                             1e15 + 0.5,
                             123456.785,
                             1e21,
                             1e300,
                             DBL_MAX,
                             5e-324,
                             std::nextafter(0.125, 1.0)};
    for (const double v : values) {
        EXPECT_EQ(fixedText(v, 2), printfText("%.2f", v)) << v;
        EXPECT_EQ(fixedText(v, 1), printfText("%.1f", v)) << v;
    }
    // The fewest digits that still read back as the same double, and no ".0" on whole numbers.
    EXPECT_EQ(shortestText(0.1), "0.1");
    EXPECT_EQ(shortestText(3600), "3600");
}

// Corners of the number writers' fast paths, every interval of an hour's ticks, and a spread
// of magnitudes and bit patterns.
std::vector<double> sampleDoubles() {
    std::vector<double> values = {0.0,
                                  0.1,
                                  0.2,
                                  0.3,
                                  0.5,
                                  0.25,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1.0,
                                  9.5,
                                  10.0,
                                  99.99,
                                  1e-4,
                                  1.07e-4,
                                  1.2e-4,
                                  9.9e-4,
                                  1e-3,
                                  0.0049,
                                  1e-5,
                                  5e-324,
                                  DBL_MIN,
                                  1e8,
                                  1e9,
                                  123456789.125,
                                  4503599627370496.0,
                                  9007199254740993.0,
                                  1e15,
                                  1e16,
                                  12345678901234567.0,
                                  1e17,
                                  99999999999999984.0,
                                  1e22,
                                  DBL_MAX,
                                  0.30000000000000004,
                                  -0.0,
                                  -1.5,
                                  -1e-7};
    // Walks a copy, because push_back may move the vector's storage while the loop is reading it.
    // The neighbouring doubles catch a writer that is off by the last bit at a boundary.
    for (const double v : std::vector<double>(values)) {
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, DBL_MAX));
    }
    // 65536 ticks / 18.20648193 are about 3600 s, so these are all the tick counts within an hour,
    // in seconds.
    for (std::uint64_t ticks = 0; ticks < 65536; ++ticks) {
        values.push_back(static_cast<double>(ticks) / ticksPerSecond);
    }
    // A fixed seed gives the same values on each run with the same library, so a failure can be
    // repeated.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-6.0, 19.0);
    for (int i = 0; i < 200000; ++i) {
        // Drawing the exponent evenly gives each power of ten from 1e-6 to 1e19 its share. Drawing
        // the value itself evenly would leave nearly all samples near the top.
        values.push_back(std::pow(10.0, exponent(random)));
        const std::uint64_t bits = random();
        double any = 0;
        // Copies the bits rather than converting the number, so subnormal and very large doubles
        // turn up too.
        std::memcpy(&any, &bits, sizeof any);
        // Infinities and NaN are left out because their text is a matter of its own; the JSON test
        // adds them itself.
        if (std::isfinite(any)) {
            values.push_back(any);
        }
    }
    return values;
}

// The CSV's seconds against printf's %.17g.
TEST(CsvNumbers, SecondsAreTheBytesOfPrintf) {
    std::size_t wrong = 0;
    for (const double v : sampleDoubles()) {
        const std::string expected = printfText("%.17g", v);
        // The count goes up only on a mismatch, and just the first ten are printed: a broken
        // writer could otherwise fill the output with hundreds of thousands of lines.
        if (roundTrip(v) != expected && ++wrong <= 10) {
            ADD_FAILURE() << expected << " written as " << roundTrip(v);
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The numbers people read against printf's %.*f, at every count of decimals the pages use and
// past them, negative values and halves among them: the exact ties (x.5 scaled), the doubles
// beside them, and the sampled spread.
TEST(SummaryNumbers, FixedDecimalsAreTheBytesOfPrintf) {
    std::vector<double> values = sampleDoubles();
    for (const double v : {0.5, 1.5, 2.5, 0.125, 0.0625, 1.0625, 2.675, 1.005, 0x1p52 / 10, 0x1p52 / 1000 + 0.5}) {
        // Each tie comes with the doubles just below and above it, which must round down and up
        // whatever the tie itself does.
        values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, DBL_MAX)});
    }
    for (std::uint64_t i = 0; i < 4096; ++i) {
        // For i = 62 this is 0.0625, an exact tie at three decimals. Most of the others are only
        // close to a tie, and the stored value, not the decimal one, decides their direction.
        values.push_back((static_cast<double>(i) + 0.5) / 1000); // ties and near-ties after scaling
    }
    std::size_t wrong = 0;
    std::size_t vast = 0; // past any fast path: a few of them, as printf spells them out in full
    for (const double magnitude : values) {
        // The first 64 values of this size are checked and the rest skipped, since each would be
        // printed 16 times, some with hundreds of digits.
        if (std::fabs(magnitude) >= 1e20 && ++vast > 64) {
            continue;
        }
        // Both signs, because printf keeps the minus on a negative value that rounds to zero, as
        // in "-0.00".
        for (const double v : {magnitude, -magnitude}) {
            for (int decimals = 0; decimals <= 7; ++decimals) {
                char expected[512];
                (void)std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
                if (fixedText(v, decimals) != expected && ++wrong <= 10) {
                    ADD_FAILURE() << expected << " written as " << fixedText(v, decimals);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The JSON's numbers against the JSON library's own, and what JSON cannot hold.
TEST(JsonNumbers, AreTheBytesOfTheJsonLibrary) {
    std::vector<double> values = sampleDoubles();
    // Values around 1e15 and 1e-4, where the library changes between plain and exponent notation,
    // and whole numbers, which it writes with ".0". Infinities and NaN have no JSON form and the
    // library writes null for them.
    values.insert(values.end(), {1e14, 123456789012345.6, 999999999999999.9, 1e-4, 1.5e-4, 1e-5, 2.0, 100.0,
                                 std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()});
    std::size_t wrong = 0;
    for (const double v : values) {
        const std::string expected = nlohmann::json(v).dump();
        std::array<char, numberRoom> text{};
        const std::string written(text.data(), putJsonNumber(text.data(), v));
        if (written != expected && ++wrong <= 10) {
            ADD_FAILURE() << expected << " written as " << written;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(CsvNumbers, CountsAndWordsAreTheBytesOfPrintf) {
    // Values on both sides of a change in the number of digits, and the largest 32-bit and 64-bit
    // numbers.
    std::vector<std::uint64_t> values = {0,
                                         1,
                                         9,
                                         10,
                                         99,
                                         100,
                                         12345678,
                                         99999999,
                                         100000000,
                                         4294967295u,
                                         10000000000000000000u,
                                         18446744073709551615u};
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        // The shift by 0 to 63 bits gives numbers of every length. Unshifted 64-bit values would
        // nearly all have 19 or 20 digits.
        values.push_back(random() >> (random() % 64));
    }
    char text[numberRoom];
    char expected[64];
    for (const std::uint64_t v : values) {
        (void)std::snprintf(expected, sizeof expected, "%llu", static_cast<unsigned long long>(v));
        ASSERT_EQ(std::string(text, putDecimal(text, v)), expected);
        (void)std::snprintf(expected, sizeof expected, "0x%04llX",
                            static_cast<unsigned long long>(v));
        // Four is the least number of digits, not a limit: 10 is 0x000A, while 100000000 takes
        // seven digits, 0x5F5E100.
        ASSERT_EQ(std::string(text, putHex(text, v, 4)), expected);
    }
}

TEST(SvgBound, HoldsForTheLongestTexts) {
    // The longest creator, of the character that escapes longest, and comments all over the
    // picture, each a text that escapes long.
    std::string log = logHeader(2, 1, 1999, 0, std::string(65535, '&'));
    std::uint32_t ticks = 0;
    for (int i = 0; i < 2000; ++i) {
        log += keystrokeEntry(ticks, 0x1E61);
        // Every fiftieth comment is 65535 characters long, the others 300. Each lies one tick
        // after a keystroke, and the next keystroke comes about 5.5 s after the last, so the
        // comments spread over the whole time axis.
        log +=
            commentEntry(ticks + 1, std::string(i % 50 == 0 ? 65535 : 300, i % 2 == 0 ? '"' : '&'));
        ticks += 100;
    }
    // A last keystroke, so that the final comment also lies inside the session.
    log += keystrokeEntry(ticks, 0x1E61);
    const std::string svg = statsOutput(log, {"--svg", "-"});
    // The bound is 200 KiB. The creator alone, written out as "&amp;", would take 65535 * 5 =
    // 327675 bytes, so it holds only if texts are cut.
    EXPECT_LE(svg.size(), 204800u);
    // The picture must be complete: keeping to the bound by breaking off the output would lose the
    // closing tag.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

    // The creator's line is cut with an ellipsis, the date and time after it kept.
    const std::string when = " \xE2\x80\x94 01/02/1999 at 00:00:00.00";
    const std::string subtitleStart = "fill=\"#333333\">&amp;";
    const std::size_t subtitleAt = svg.find(subtitleStart);
    ASSERT_NE(subtitleAt, std::string::npos);
    // Steps back over the five characters of "&amp;", which the search text included to find the
    // right element, so that the subtitle starts with its first escaped character.
    const std::size_t textStart = subtitleAt + subtitleStart.size() - 5;
    const std::string subtitle = svg.substr(textStart, svg.find("</text>", textStart) - textStart);
    EXPECT_LT(subtitle.size(), 900u);
    // The 3 is the length of the ellipsis in UTF-8 bytes.
    EXPECT_EQ(subtitle.substr(subtitle.size() - when.size() - 3), "\xE2\x80\xA6" + when);
    std::string longRun;
    for (int i = 0; i < 141; ++i) {
        longRun += "&amp;";
    }
    EXPECT_EQ(svg.find(longRun), std::string::npos); // no run of 141 escaped characters: nothing that long fits

    // So many comments are ticks on the time axis, their texts in tooltips that escape quotes
    // and are cut to 40 characters.
    EXPECT_EQ(svg.find("stroke-dasharray"), std::string::npos);
    std::size_t tips = 0;
    // Starts after the first closing title tag, so the graph's own title is not taken for a
    // comment's tooltip.
    for (std::size_t at = svg.find("<title>", svg.find("</title>")); at != std::string::npos; at = svg.find("<title>", at + 1)) {
        const std::size_t start = at + 7;
        const std::string tip = svg.substr(start, svg.find("</title>", start) - start);
        EXPECT_EQ(tip.find('"'), std::string::npos) << tip;
        EXPECT_NE(tip.find("\xE2\x80\xA6"), std::string::npos) << tip; // every one was cut
        ++tips;
    }
    EXPECT_GT(tips, 100u);
}

// The SVG's elements of one kind, as attribute maps; for a path, its points.
struct SvgElement {
    std::map<std::string, std::string> attributes;
    std::string content;
    // A missing attribute reads as an empty string, so elements without a given colour simply do
    // not match. Where absence has its own meaning, callers look in the map itself.
    [[nodiscard]] std::string operator[](const std::string& name) const {
        const auto found = attributes.find(name);
        return found == attributes.end() ? std::string() : found->second;
    }
};
// A plain text scan, not an XML parser. It relies on attributes written as name="value" in double
// quotes, and on elements of one name not being nested in each other. Entities in the values and
// the content stay escaped.
std::vector<SvgElement> svgElements(const std::string& svg, const std::string& name) {
    std::vector<SvgElement> found;
    // The blank after the name keeps a search for one element from matching a longer name that
    // starts the same way.
    const std::string open = "<" + name + " ";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        SvgElement e;
        std::size_t i = at + open.size();
        while (svg[i] != '>' && svg[i] != '/') {
            const std::size_t equals = svg.find('=', i);
            // Skips the equals sign and the opening quote. Going from quote to quote means that a
            // > or / inside a value does not end the element.
            const std::size_t end = svg.find('"', equals + 2);
            e.attributes[svg.substr(i, equals - i)] = svg.substr(equals + 2, end - equals - 2);
            i = end + 1;
            while (svg[i] == ' ') {
                ++i;
            }
        }
        // A self-closing element stops at its slash instead and keeps its content empty.
        if (svg[i] == '>') {
            const std::size_t close = svg.find("</" + name + ">", i);
            e.content = svg.substr(i + 1, close - i - 1);
        }
        found.push_back(e);
    }
    return found;
}
std::vector<std::pair<double, double>> pathPoints(const std::string& d) {
    std::vector<std::pair<double, double>> points;
    std::istringstream in(d);
    std::string command;
    double x = 0;
    double y = 0;
    // Expects the command letter joined to x, and y after a blank: "M70 470 L80 460" gives (70,
    // 470) and (80, 460). The letter is dropped, so moves and lines both count as points, and
    // reading ends at the first pair that does not fit.
    while (in >> command >> y) {
        x = std::stod(command.substr(1));
        points.emplace_back(x, y);
    }
    return points;
}

// The plot's frame in the picture: left, top, right, bottom.
constexpr double plotLeft = 70;
constexpr double plotTop = 70;
constexpr double plotRight = 930;
// In SVG y grows downwards, so the bottom edge is where a count of 0 is drawn.
constexpr double plotBottom = 470;

// The cursor's line is drawn with the text's length on the same axis, and ends where the cursor
// ends: after "Hello" and Home, at 0 while the length ends at 5.
TEST(SvgCursor, TheCursorLineEndsAtTheFinalCursor) {
    // Each case gives a script, the final cursor and the final length. In the last one, five steps
    // left from the end of 11 characters leave the cursor at 6.
    for (const auto& [script, cursor, length] : {std::tuple{"Hello{P50} world{CHOME}", 0, 11}, std::tuple{"Hello{P50} world", 11, 11},
                                                   std::tuple{"Hello world{L}{L}{L}{L}{L}", 6, 11}}) {
        const std::string svg = statsOutput(support::scriptLog(script), {"--svg", "-"});
        std::vector<std::pair<double, double>> cursorLine;
        std::vector<std::pair<double, double>> lengthLine;
        for (const SvgElement& p : svgElements(svg, "path")) {
            // The two lines are told apart only by their stroke colours.
            if (p["stroke"] == "#2a8a3a") {
                cursorLine = pathPoints(p["d"]);
            } else if (p["stroke"] == "#e07000") {
                lengthLine = pathPoints(p["d"]);
            }
        }
        ASSERT_FALSE(cursorLine.empty()) << script;
        ASSERT_FALSE(lengthLine.empty()) << script;
        EXPECT_EQ(cursorLine.back().first, lengthLine.back().first) << script;
        // The height of one character on the axis, taken from where the length's line ends. The
        // test thus needs no knowledge of how the axis is scaled, but the final length must not be
        // 0.
        const double perCharacter = (plotBottom - lengthLine.back().second) / length;
        // With the cursor at 6 of 11 the line must end 6/11 of the way up to the length's end. The
        // tolerance allows for rounded coordinates.
        EXPECT_NEAR(cursorLine.back().second, plotBottom - cursor * perCharacter, 0.06) << script;
        EXPECT_NE(svg.find(">cursor position</text>"), std::string::npos); // its legend entry
    }
}

// The time axis ends at the session's end rounded up to the next tick: 122 minutes end at 125.
TEST(SvgAxis, TheTimeAxisEndsAtTheNextTickAfterTheSession) {
    // Minutes of the session and the last label expected. The steps differ with the length, and a
    // short axis has labels with a decimal: 1.88 minutes end at "2.0".
    for (const auto& [minutes, last] : {std::pair{122.0, "125"}, std::pair{161.0, "175"}, std::pair{1.88, "2.0"},
                                        std::pair{29.9, "30"}, std::pair{7.2, "8"}}) {
        std::string log = support::logHeader(2, 1, 1999, 0, "x");
        log += support::keystrokeEntry(0, 0x1E61);
        // Minutes to the nearest tick: 122 * 60 * 18.20648193 gives 133271.
        log += support::keystrokeEntry(static_cast<std::uint32_t>(std::lround(minutes * 60 * ticksPerSecond)), 0x1E61);
        const std::string svg = statsOutput(log, {"--svg", "-"});
        std::string lastLabel;
        double lastX = 0;
        for (const SvgElement& t : svgElements(svg, "text")) {
            // Time labels are recognised by their baseline, 18 below the plot. Each match replaces
            // the one before, so the last in the document is kept.
            if (t["y"] == "488") {
                lastLabel = t.content;
                lastX = std::stod(t["x"]);
            }
        }
        EXPECT_EQ(lastLabel, last) << minutes;
        // The last label must stand exactly at the plot's right edge, which shows that the axis
        // itself ends at that tick.
        EXPECT_EQ(lastX, plotRight) << minutes;
    }
}

// A text's box in the picture, from its anchor and the monospace font's width.
struct TextBox {
    double left;
    double top;
    double right;
    double bottom;
};
TextBox boxOf(const SvgElement& t, double characterWidth, double height) {
    std::size_t characters = 0;
    for (const char c : t.content) {
        // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top bits and are
        // passed over, so an ellipsis of three bytes counts once.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    const double x = std::stod(t["x"]);
    const double y = std::stod(t["y"]);
    const double width = static_cast<double>(characters) * characterWidth;
    const auto anchor = t.attributes.find("text-anchor");
    // Without an anchor the text starts at x, as SVG defines; otherwise x is its end or its
    // middle. Ten characters of width 6 at x = 100 span 100 to 160, 40 to 100, or 70 to 130.
    const double left = anchor == t.attributes.end() ? x : anchor->second == "end" ? x - width : x - width / 2;
    // A text's y is its baseline, so the box extends upwards from it.
    return {left, y - height, left + width, y};
}
bool overlap(const TextBox& a, const TextBox& b) {
    // Boxes overlap only if they do so both across and down. The half pixel lets neighbours touch
    // without counting as a collision.
    return a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
}

// Up to 12 comments each have a dashed line and a label, the labels apart from each other and
// from the lines, whole where there is room; more are ticks on the time axis whose ink is
// bounded, so the pause bands stay in view.
TEST(SvgComments, LabelledUpToTwelveThenTicks) {
    // 12 and 13 stand on both sides of the change from labels to ticks.
    for (const std::size_t comments : {std::size_t{3}, std::size_t{12}, std::size_t{13}, std::size_t{500}}) {
        std::string log = support::logHeader(2, 1, 1999, 0, "x");
        std::uint32_t ticks = 0;
        std::size_t made = 0;
        // Rounded down, so there is always room for the number wanted: 13 comments come every 115
        // keystrokes, and the last of them at the 1495th.
        const std::size_t every = 1500 / comments;
        for (std::size_t i = 0; i < 1500; ++i) {
            log += support::keystrokeEntry(ticks, 0x1E61);
            // About 11 s for a pause and 0.27 s between other keystrokes.
            ticks += i % 100 == 99 ? 200U : 5U; // a pause every hundred keystrokes
            if (made < comments && i % every == every - 1) {
                log += support::commentEntry(ticks, "Autosave " + std::to_string(made) + " of the draft, all well");
                ++made;
            }
        }
        ASSERT_EQ(made, comments);
        const std::string svg = statsOutput(log, {"--svg", "-"});
        std::vector<TextBox> labels;
        std::size_t dashed = 0;
        double ink = 0;
        for (const SvgElement& l : svgElements(svg, "line")) {
            // Asks whether the attribute is there, whatever its dash pattern.
            if (l.attributes.count("stroke-dasharray") != 0) {
                ++dashed;
            }
            if (l["stroke"] == "#888888") {
                const double width = l["stroke-width"].empty() ? 1 : std::stod(l["stroke-width"]);
                // Area covered by an upright line, its width times its height, summed over the
                // grey ones.
                ink += width * (std::stod(l["y2"]) - std::stod(l["y1"]));
            }
        }
        for (const SvgElement& t : svgElements(svg, "text")) {
            if (t["fill"] == "#444444") {
                labels.push_back(boxOf(t, 6.0, 8));
                EXPECT_EQ(t.content.find("\xE2\x80\xA6"), std::string::npos) << t.content; // room for all of it
            }
        }
        std::vector<std::pair<double, double>> points;
        // Collects the points of every path in the picture, so labels are held clear of all drawn
        // lines and not just one of them.
        for (const SvgElement& p : svgElements(svg, "path")) {
            const auto more = pathPoints(p["d"]);
            points.insert(points.end(), more.begin(), more.end());
        }
        if (comments <= 12) {
            EXPECT_EQ(dashed, comments);
            EXPECT_EQ(labels.size(), comments);
            for (std::size_t i = 0; i < labels.size(); ++i) {
                for (std::size_t j = i + 1; j < labels.size(); ++j) {
                    EXPECT_FALSE(overlap(labels[i], labels[j])) << i << " and " << j;
                }
                for (const auto& [x, y] : points) {
                    // Strict comparisons: a point on the edge of a label's box is allowed. Only
                    // the points are tested, not the stretches between them.
                    EXPECT_FALSE(x > labels[i].left && x < labels[i].right && y > labels[i].top && y < labels[i].bottom)
                        << "label " << i << " lies on the point " << x << "," << y;
                }
            }
        } else {
            EXPECT_EQ(dashed, 0u);
            EXPECT_EQ(labels.size(), 0u);
            // At most one hundredth of the plot: 0.01 * 860 * 400 = 3440 square units, however
            // many comments there are.
            EXPECT_LE(ink, 0.01 * (plotRight - plotLeft) * (plotBottom - plotTop)) << comments;
            std::size_t titles = 0;
            for (std::size_t at = svg.find("<title>"); at != std::string::npos; at = svg.find("<title>", at + 1)) {
                ++titles;
            }
            // 13 comments need at least 14 titles, but 500 need only 101, so a crowded axis may
            // have fewer tooltips than comments.
            EXPECT_GE(titles, 1u + std::min<std::size_t>(comments, 100)); // the graph's, then the ticks'

        }
    }
}

// The graph keeps the 200 longest pauses and labels the 20 longest, whatever their order,
// above the bands.
TEST(SvgPauses, TheLongestAreKeptAndLabelled) {
    std::string log = logHeader(2, 1, 1999, 0, "x");
    std::vector<std::uint32_t> intervals;
    for (std::uint32_t i = 0; i < 250; ++i) {
        // 97 and 250 have no common factor, so each length from 3 to 252 comes exactly once,
        // starting 3, 100, 197, 44. Knowing the set of lengths lets the expected labels be worked
        // out below.
        intervals.push_back(3 + (i * 97) % 250); // 3 to 252 ticks, shuffled
    }
    std::uint32_t ticks = 0;
    log += keystrokeEntry(ticks, 0x1E61);
    for (const std::uint32_t interval : intervals) {
        ticks += interval;
        log += keystrokeEntry(ticks, 0x1E61);
    }
    // 0.1 s is under two ticks, so even the shortest interval, 3 ticks, is a pause and all 250
    // compete for the places.
    const std::string svg = statsOutput(log, {"--svg", "-", "--pause", "0.1"});
    std::size_t bands = 0;
    for (std::size_t at = svg.find("fill=\"#ffe8a0\""); at != std::string::npos;
         at = svg.find("fill=\"#ffe8a0\"", at + 1)) {
        ++bands;
    }
    EXPECT_EQ(bands, 200u);
    // A multiset, because lengths one tick apart can share a label: 252 and 251 ticks both read
    // "13.8 s". A set would hide a missing or doubled label.
    std::multiset<std::string> expected;
    // Runs from 252 down to 233, which makes twenty lengths.
    for (std::uint32_t longest = 252; longest > 232; --longest) {
        // Rounds to tenths before printing, so that printf has no half left to decide.
        expected.insert(printfText("%.1f s", std::round(longest / ticksPerSecond * 10) / 10));
    }
    std::multiset<std::string> labels;
    for (const SvgElement& t : svgElements(svg, "text")) {
        if (t["fill"] == "#7a5a00") {
            labels.insert(t.content);
            // A smaller y is higher up in the picture.
            EXPECT_LT(std::stod(t["y"]), plotTop) << t.content; // above the bands
        }
    }
    EXPECT_EQ(labels, expected);
}

} // namespace
