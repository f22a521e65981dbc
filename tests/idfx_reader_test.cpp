/*
 * Builds small logs as strings, runs them through the incremental parser, or from a temporary file
 * through the block reader, and compares the records, the status and the error text with what the
 * log should give. Each helper writes a fixed number of lines, so an expected line number is a sum
 * of the constants kept for them; changing a helper's layout means changing its constant too.
 * Apart from the format test, each test goes through parse or parsePieces, which return the
 * records and the final status together. Several tests repeat one input with cuts at many offsets,
 * because the result must not depend on where a piece ends.
 */
#include "log/idfx_reader.h"

#include "platform/platform_io.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using typvue::IdfxError;
using typvue::IdfxParser;
using typvue::IdfxReader;
using typvue::IdfxRecord;
using typvue::IdfxRecordKind;
using typvue::IdfxStatus;

// IDFX as the loggers write it, a piece at a time.
const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                "\n";

// Four lines of text. The key and value go in unescaped, here and in the event helpers, so a test
// can pass references, markup or broken XML as a value.
std::string entry(const std::string& key, const std::string& value) {
    return "        <entry>\n            <key>" + key + "</key>\n            <value>" + value +
           "</value>\n        </entry>\n";
}

// Logs made by logOf carry this block, so their records start with four meta records and the first
// event's record has index 4. The session's entry yields a meta record as well.
const std::string meta = "    <meta>\n" + entry("__LogProgramVersion", "SCR_187") +
                         entry("__LogCreationDate", "20/11/23 08:10:34.609") +
                         entry("__LogRelativeCreationDate", "341696851") +
                         "    </meta>\n    <session>\n" + entry("Participant", "A_il_1") +
                         "    </session>\n";

// The start is a string, not a number, so that tests can write an empty, signed or oversized one.
// The end time is the start with a 5 appended: "100" gives "1005".
std::string keyboard(int id, int position, int length, const std::string& start,
                     const std::string& key, const std::string& value) {
    // The value's tag opens on the event's eleventh line, ten below its first, and the key's on
    // the tenth. Tests that expect an error inside a value or a key count on these offsets.
    return "    <event id=\"" + std::to_string(id) +
           "\" type=\"keyboard\">\n        <part type=\"wordlog\">\n            <position>" +
           std::to_string(position) + "</position>\n            <documentLength>" +
           std::to_string(length) +
           "</documentLength>\n            <replay>True</replay>\n        </part>\n"
           "        <part type=\"winlog\">\n            <startTime>" +
           start + "</startTime>\n            <endTime>" + start +
           "5</endTime>\n            <key>" + key + "</key>\n            <value>" + value +
           "</value>\n            <keyboardstate></keyboardstate>\n        </part>\n    </event>\n";
}

// Start and end are not checked or ordered here; one test passes a start of 1 and an end of 0 and
// then damages the end.
std::string replacement(int id, int start, int end, const std::string& newtext) {
    return "    <event id=\"" + std::to_string(id) +
           "\" type=\"replacement\">\n        <part type=\"wordlog\">\n            <start>" +
           std::to_string(start) + "</start>\n            <end>" + std::to_string(end) +
           "</end>\n            <newtext>" + newtext + "</newtext>\n        </part>\n    </event>\n";
}

// The text goes in a before element, and the reader delivers it in the record's text field, the
// same field that takes a replacement's newtext.
std::string insert(int id, int position, const std::string& before) {
    return "    <event id=\"" + std::to_string(id) +
           "\" type=\"insert\">\n        <part type=\"wordlog\">\n            <position>" +
           std::to_string(position) + "</position>\n            <before>" + before +
           "</before>\n        </part>\n    </event>\n";
}

// An event of a type the reader counts without making a record. It still holds a startTime, so a
// time alone must not turn it into one.
std::string otherEvent(int id, const std::string& type) {
    return "    <event id=\"" + std::to_string(id) + "\" type=\"" + type +
           "\">\n        <part type=\"winlog\">\n            <startTime>5</startTime>\n"
           "            <x>10</x>\n        </part>\n    </event>\n";
}

// The events are put directly before the root's end tag, so the text ends in the seven bytes of
// "</log>" and a line feed. Tests that cut a log short subtract from its size on that basis.
std::string logOf(const std::string& events) {
    return declaration + "<log>\n" + meta + events + "</log>\n";
}

// What one run leaves behind: the records in the order they were delivered and the parser's status
// after the last piece.
struct Parsed {
    std::vector<IdfxRecord> records;
    IdfxStatus status;
};

// Feeds the bytes in pieces cut at `cuts` (offsets, increasing).
Parsed parsePieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    // A new parser for each call, so no state passes from one case to the next.
    IdfxParser parser;
    Parsed parsed;
    std::size_t from = 0;
    // Equal or zero cuts give empty pieces, and a cut at the very end leaves the last piece empty;
    // the parser has to take both. The loop also feeds on after an error, so the first error must
    // survive the later pieces.
    for (std::size_t cut : cuts) {
        parser.feed(std::string_view(bytes).substr(from, cut - from), false, parsed.records);
        from = cut;
    }
    // The true marks the end of the input. Without it the parser could not tell a log that is cut
    // short from one whose next piece is still to come.
    parser.feed(std::string_view(bytes).substr(from), true, parsed.records);
    // Read only after the last piece, since errors such as a log cut short can be known only then.
    parsed.status = parser.status();
    return parsed;
}

// With no cuts, the whole text is the single, final piece.
Parsed parse(const std::string& bytes) {
    return parsePieces(bytes, {});
}

// The line is that of the entry's start tag, not of its key or value. Fields not set here keep
// their defaults, which the comparison of whole records then checks too.
IdfxRecord metaRecord(const std::string& key, const std::string& value, std::uint64_t line) {
    IdfxRecord record;
    record.kind = IdfxRecordKind::meta;
    record.key = key;
    record.value = value;
    record.line = line;
    return record;
}

// The expected counterpart of keyboard: pass the same id, position, length and key, the start as a
// number, and the value as it reads after references are resolved.
IdfxRecord keyRecord(int id, std::uint64_t line, int position, int length, std::int64_t start,
                     const std::string& key, const std::string& value) {
    IdfxRecord record;
    record.kind = IdfxRecordKind::keyboard;
    record.id = std::to_string(id);
    record.line = line;
    record.position = position;
    record.documentLength = length;
    record.startTime = start;
    // Appending the digit 5 in keyboard is the same as times ten plus five: 100 becomes 1005. This
    // holds for a start of plain digits only.
    record.endTime = start * 10 + 5;
    record.key = key;
    record.value = value;
    return record;
}

// The meta block is lines 3 to 20 of every fixture; its entries begin on these lines.
std::vector<IdfxRecord> metaRecords() {
    // In file order. The lines are four apart within the meta block, and the last entry comes two
    // lines further on, after the tags that close meta and open session.
    return {metaRecord("__LogProgramVersion", "SCR_187", 4),
            metaRecord("__LogCreationDate", "20/11/23 08:10:34.609", 8),
            metaRecord("__LogRelativeCreationDate", "341696851", 12),
            metaRecord("Participant", "A_il_1", 18)};
}
// One line for the declaration, one for the root's start tag, four for the meta and session tags
// and four times four for the entries make 22, so the events begin on the next.
constexpr std::uint64_t firstEventLine = 23;
// Lines per event as the helpers write them, provided no value holds a line end of its own; a
// value with one moves the later events further down.
constexpr std::uint64_t keyboardLines = 14;
constexpr std::uint64_t replacementLines = 7;
constexpr std::uint64_t insertLines = 6;
constexpr std::uint64_t otherLines = 6;

// Each kind of event the reader knows is mixed with ones it only counts, so ids, lines and order
// in the result must skip the latter without losing their lines.
TEST(IdfxReader, ReadsMetaKeysReplacementsInsertsAndCountsOtherEvents) {
    // The last key's value is a bare line feed, which must come back as text and not be dropped as
    // indentation. That event stands last, so its extra line moves no other event checked here.
    const std::string bytes =
        logOf(insert(0, 0, "Earlier text. ") + keyboard(1, 14, 15, "100", "VK_D", "D") +
              otherEvent(2, "mouse") + keyboard(3, 15, 16, "200", "VK_OEM_7", "\xC3\xA4") +
              keyboard(4, 15, 17, "300", "VK_V", "pasted &amp; &lt;kept&gt;") +
              replacement(5, 14, 16, "xy") + otherEvent(6, "mouse") + otherEvent(7, "focus") +
              keyboard(8, 3, 17, "400", "VK_RETURN", "\n"));
    const Parsed parsed = parse(bytes);

    // The expected list is built in file order while a running line number steps over every event,
    // including those without a record.
    std::vector<IdfxRecord> expected = metaRecords();
    IdfxRecord inserted;
    inserted.kind = IdfxRecordKind::insert;
    inserted.id = "0";
    inserted.line = firstEventLine;
    inserted.position = 0;
    inserted.text = "Earlier text. ";
    expected.push_back(inserted);
    std::uint64_t line = firstEventLine + insertLines;
    expected.push_back(keyRecord(1, line, 14, 15, 100, "VK_D", "D"));
    line += keyboardLines + otherLines;
    expected.push_back(keyRecord(3, line, 15, 16, 200, "VK_OEM_7", "\xC3\xA4"));
    line += keyboardLines;
    expected.push_back(keyRecord(4, line, 15, 17, 300, "VK_V", "pasted & <kept>"));
    line += keyboardLines;
    IdfxRecord replaced;
    replaced.kind = IdfxRecordKind::replacement;
    replaced.id = "5";
    replaced.line = line;
    replaced.start = 14;
    replaced.end = 16;
    replaced.text = "xy";
    expected.push_back(replaced);
    // Steps over the replacement and the two ignored events after it: 77 + 7 + 12 gives 96 for the
    // last key.
    line += replacementLines + 2 * otherLines;
    expected.push_back(keyRecord(8, line, 3, 17, 400, "VK_RETURN", "\n"));

    ASSERT_EQ(parsed.status.error, IdfxError::none) << typvue::idfxErrorText(parsed.status);
    EXPECT_EQ(parsed.records, expected);
    // Counts every event, with or without a record: six have one, and the three ignored ones add
    // up to nine.
    EXPECT_EQ(parsed.status.events, 9u);
    EXPECT_EQ(parsed.status.ignoredEvents,
              (std::map<std::string, std::uint64_t, std::less<>>{{"focus", 1}, {"mouse", 2}}));
    EXPECT_EQ(parsed.status.strayBytes, 0u);
    EXPECT_FALSE(parsed.status.byteOrderMark);
    EXPECT_EQ(parsed.status.controlReferences, 0u);
    // Without an error the text is empty, so callers can print it as it is.
    EXPECT_EQ(typvue::idfxErrorText(parsed.status), "");
}

// Backspace's value is the reference XML forbids; so are the other control characters. Only
// real references are taken: not in a comment, a CDATA section or an escaped ampersand.
TEST(IdfxReader, TakesReferencesToForbiddenControlCharactersAndOnlyThose) {
    // Each value as written, the text it must read as, and how many references to forbidden
    // characters were taken. The adjacent literals in the third group of letters are split because
    // a hex escape runs on through following hex digits: "\x08b" would be one character, not two.
    const struct {
        const char* value;
        const char* read;
        std::uint64_t references;
    } cases[] = {
        {"&#x8;", "\x08", 1},
        {"&#8;", "\x08", 1},
        {"&#x08;", "\x08", 1},
        {"&#008;", "\x08", 1},
        {"&#x1;&#x1F;&#31;&#xB;&#xc;", "\x01\x1F\x1F\x0B\x0C", 5},
        {"a&#x8;b&#x8;&#x8;c", "a\x08" "b\x08\x08" "c", 3},
        // Allowed references stay as they are, and a tab typed as such stays a tab.
        {"&#x9;&#10;&#x41;&#xE4;\t", "\t\nA\xC3\xA4\t", 0},
        {"&amp;#x8;", "&#x8;", 0},
        {"<![CDATA[&#x8;]]>", "&#x8;", 0},
        {"<!-- &#x8; -->x", "x", 0},
        {"<?pi &#x8; ?>x", "x", 0},
        {"<!-- &#x8; -->&#x8;<![CDATA[&#x8;]]>&#x8;", "\x08&#x8;\x08", 2},
    };
    // The value sits in an otherwise ordinary key event, so only its content can change the
    // outcome.
    for (const auto& c : cases) {
        const Parsed parsed = parse(logOf(keyboard(0, 1, 2, "100", "VK_BACK", c.value)));
        ASSERT_EQ(parsed.status.error, IdfxError::none)
            << c.value << ": " << typvue::idfxErrorText(parsed.status);
        // Four meta records and the key. This must stop the case on failure, because back() on an
        // empty vector is undefined.
        ASSERT_EQ(parsed.records.size(), 5u) << c.value;
        EXPECT_EQ(parsed.records.back().value, c.read) << c.value;
        EXPECT_EQ(parsed.status.controlReferences, c.references) << c.value;
    }
    // What stays forbidden: the NUL character, a reference too long to be Backspace's, and a
    // control character written as itself.
    for (const char* value : {"&#0;", "&#x0;", "&#x0000000000008;", "\x08", "&#X8;"}) {
        const Parsed parsed = parse(logOf(keyboard(0, 1, 2, "100", "VK_BACK", value)));
        EXPECT_EQ(parsed.status.error, IdfxError::notWellFormed) << value;
        EXPECT_EQ(parsed.status.line, firstEventLine + 10) << value;
    }
}

// Stray bytes are skipped but not forgotten: they are counted, and their line ends still count
// towards every later line number.
TEST(IdfxReader, SkipsAndCountsBytesBeforeTheXmlAndTakesAByteOrderMark) {
    // The unclosed element makes the root's end tag mismatched on the line after the key event.
    // The input fails on purpose, so that the error text shows how lines are counted.
    const std::string body = logOf(keyboard(0, 0, 1, "100", "VK_D", "D") + "<bad>");
    // The mark counts only when its three bytes are complete and come first. It is then not stray:
    // a mark followed by VK_END gives 6 stray bytes, while the reverse order gives 9.
    const struct {
        std::string before;
        std::uint64_t stray;
        bool mark;
        std::uint64_t extraLines;
    } cases[] = {
        {"", 0, false, 0},
        {"VK_END", 6, false, 0},
        {"\xEF\xBB\xBF", 0, true, 0},
        {"\xEF\xBB\xBF" "VK_END", 6, true, 0},
        {"\xEF\xBB", 2, false, 0},   // not a whole mark: stray bytes
        {"VK_END\xEF\xBB\xBF", 9, false, 0}, // a mark after stray bytes is stray too
        {"x\ny\n", 4, false, 2},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.before + body);
        EXPECT_EQ(parsed.status.strayBytes, c.stray) << c.before;
        EXPECT_EQ(parsed.status.byteOrderMark, c.mark) << c.before;
        // The error's line is the file's own, stray lines included.
        EXPECT_EQ(typvue::idfxErrorText(parsed.status),
                  "not well-formed XML at line " +
                      std::to_string(firstEventLine + keyboardLines + c.extraLines) +
                      ": mismatched tag")
            << c.before;
        // What precedes the error is delivered in full: one event, and with the four meta records
        // five records.
        EXPECT_EQ(parsed.status.events, 1u);
        EXPECT_EQ(parsed.records.size(), 5u);
    }
}

// Every error names its line; the records before it are all delivered, and the events count
// the complete ones.
TEST(IdfxReader, BadInputStopsWithAClearErrorAndTheEventsBeforeIt) {
    // Two complete events that precede the damage in most cases below, so each case can also check
    // that they were delivered.
    const std::string two = keyboard(0, 0, 1, "100", "VK_D", "D") +
                            keyboard(1, 1, 2, "200", "VK_A", "a");
    // The line after the two events, 23 + 28 = 51: the third event's first line or, without a
    // third event, that of the root's end tag.
    const std::uint64_t third = firstEventLine + 2 * keyboardLines;
    // Taking 7 bytes off the end removes the root's end tag and its line feed; 9 also removes the
    // last two bytes of the second event, leaving its end tag without '>'. The cut 200 bytes into
    // a third event lands on its seventh line, since the first six take 197 bytes. Number and
    // field errors name the event's first line, not the field's.
    const struct {
        std::string bytes;
        IdfxError error;
        std::string text;
    } cases[] = {
        {logOf(two + "    <event id=\"2\" type=\"keyboard\"><part></event>\n"),
         IdfxError::notWellFormed,
         "not well-formed XML at line " + std::to_string(third) + ": mismatched tag"},
        {logOf(two).substr(0, logOf(two).size() - 7), IdfxError::cutShort,
         "the log is cut short at line " + std::to_string(third)},
        // Cut inside the second event's end tag: only the first is complete.
        {logOf(two).substr(0, logOf(two).size() - 9), IdfxError::cutShort,
         "the log is cut short at line " + std::to_string(third - 1)},
        {logOf(two + keyboard(2, 2, 3, "300", "VK_S", "s")).substr(0, logOf(two).size() - 7 + 200),
         IdfxError::cutShort, "the log is cut short at line " + std::to_string(third + 6)},
        {"", IdfxError::noXml, "not an IDFX log: no XML in it"},
        {"VK_END\n\x0E", IdfxError::noXml, "not an IDFX log: no XML in it"},
        {declaration, IdfxError::cutShort, "the log is cut short at line 2"},
        {logOf(two + keyboard(2, 2, 3, "", "VK_S", "s")), IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its startTime is not a number"},
        {logOf(two + keyboard(2, 2, 3, "12a", "VK_S", "s")), IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its startTime is not a number"},
        {logOf(two + keyboard(2, 2, 3, "-3", "VK_S", "s")), IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its startTime is not a number"},
        {logOf(two + keyboard(2, 2, 3, "99999999999999999999", "VK_S", "s")),
         IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its startTime is not a number"},
        {logOf(two + keyboard(2, 2, 3, "1.5", "VK_S", "s")), IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its startTime is not a number"},
        {logOf(two + replacement(2, 1, 0, "").replace(replacement(2, 1, 0, "").find("<end>0"), 6,
                                                      "<end>x")),
         IdfxError::badNumber,
         "event 2 at line " + std::to_string(third) + ": its end is not a number"},
        {logOf(two + "    <event id=\"2\" type=\"keyboard\"><part><key>VK_S</key></part></event>\n"),
         IdfxError::missingField,
         "event 2 at line " + std::to_string(third) + " has no startTime"},
        {logOf(two + "    <event type=\"keyboard\"><part><key>VK_S</key></part></event>\n"),
         IdfxError::missingField,
         "an event without an id at line " + std::to_string(third) + " has no startTime"},
        {logOf(two + "    <event id=\"2\" type=\"replacement\"><part><end>1</end></part></event>\n"),
         IdfxError::missingField, "event 2 at line " + std::to_string(third) + " has no start"},
        {logOf(two + "    <event id=\"2\" type=\"insert\"><part><before>x</before></part></event>\n"),
         IdfxError::missingField,
         "event 2 at line " + std::to_string(third) + " has no position"},
        {declaration + "<html><event/></html>", IdfxError::notALog,
         "not an IDFX log: the root element is <html>, not <log>"},
        {logOf(two + "&undefined;"), IdfxError::notWellFormed,
         "not well-formed XML at line " + std::to_string(third) + ": undefined entity"},
        {logOf(two) + "<log/>", IdfxError::notWellFormed,
         "not well-formed XML at line " + std::to_string(third + 1) +
             ": junk after document element"},
    };
    // Cases run on after a failed expectation, with the expected text naming the one that failed.
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.bytes);
        EXPECT_EQ(parsed.status.error, c.error) << c.text;
        EXPECT_EQ(typvue::idfxErrorText(parsed.status), c.text);
        if (c.text.ends_with("line " + std::to_string(third - 1))) {
            EXPECT_EQ(parsed.status.events, 1u);
            EXPECT_EQ(parsed.records.size(), 5u);
        } else if (c.error != IdfxError::notALog && c.bytes.size() > 200) {
            // The size limit leaves out the inputs without a meta block, which are all shorter
            // than 200 bytes. The events counted are the two whole ones; the damaged third is not
            // among them.
            EXPECT_EQ(parsed.status.events, 2u) << c.text;
            // Stops before the index below could run past the end. Records 0 to 3 are meta and 4
            // is the first key, so 5 is the second.
            ASSERT_GE(parsed.records.size(), 6u) << c.text;
            EXPECT_EQ(parsed.records[5], keyRecord(1, firstEventLine + keyboardLines, 1, 2, 200,
                                                   "VK_A", "a"))
                << c.text;
        }
    }
}

// A number is its digits, with white space around them, up to the largest of 63 bits; one more
// than that, one that wraps around in 64 bits, a sign or anything between the digits is none.
TEST(IdfxReader, ReadsNumbersUpToTheLargestOfSixtyThreeBits) {
    // Only a start time, without position, length or key: a keyboard event must be accepted with
    // the other fields absent.
    const auto event = [](const std::string& start) {
        return "    <event id=\"0\" type=\"keyboard\"><part><startTime>" + start +
               "</startTime></part></event>\n";
    };
    // The largest accepted value is 2^63 - 1, and the first refused one is a single step above it.
    // 18446744073709551626 is 2^64 + 10, which unchecked 64-bit arithmetic would turn into 10.
    // Leading zeros are allowed and do not make the number octal: 0042 is 42.
    const struct {
        std::string text;
        std::optional<std::int64_t> read;
    } cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"1000000000000000000", 1000000000000000000},
        {"0999999999999999999", 999999999999999999},
        {" \n\t0042\r\n ", 42},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551626", std::nullopt},
        {"+1", std::nullopt},
        {"4 2", std::nullopt},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(logOf(event(c.text)));
        // An empty optional stands for a refused number, so one table serves both outcomes.
        if (c.read) {
            ASSERT_EQ(parsed.status.error, IdfxError::none) << c.text;
            ASSERT_EQ(parsed.records.size(), metaRecords().size() + 1) << c.text;
            // Compares optionals, so a record without a start time fails here too.
            EXPECT_EQ(parsed.records.back().startTime, c.read) << c.text;
        } else {
            EXPECT_EQ(parsed.status.error, IdfxError::badNumber) << c.text;
        }
    }
}

// No DTD is read, so neither an entity that expands without bound nor an external one is
// ever expanded; the file is refused at its declaration, at once.
TEST(IdfxReader, RefusesDocumentTypeDeclarationsSoNoEntityIsExpanded) {
    std::string laughs = declaration + "<!DOCTYPE log [\n <!ENTITY lol \"lol\">\n";
    // Each level names the one below it ten times, so the ninth would expand to 10^9 copies of the
    // first text.
    for (int level = 1; level <= 9; ++level) {
        laughs += " <!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            // Level 1 refers to the plain entity, which has no number in its name; higher levels
            // refer to the level before them.
            laughs += "&lol" + (level > 1 ? std::to_string(level - 1) : std::string()) + ";";
        }
        laughs += "\">\n";
    }
    laughs += "]>\n<log><event id=\"0\" type=\"keyboard\"><part><startTime>1</startTime>"
              "<value>&lol9;</value></part></event></log>\n";
    const std::string external =
        declaration + "<!DOCTYPE log [\n <!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n"
                      "<log><event id=\"0\" type=\"keyboard\"><part><startTime>1</startTime>"
                      "<value>&secret;</value></part></event></log>\n";
    const std::string externalSubset =
        declaration + "<!DOCTYPE log SYSTEM \"http://example.invalid/idfx.dtd\">\n<log/>\n";
    const std::string parameter =
        declaration + "<!DOCTYPE log [\n <!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;\n]>\n<log/>\n";
    // An internal entity, an external one, an external subset and a parameter entity: four ways a
    // document type could bring in text, each refused alike.
    for (const std::string& bytes : {laughs, external, externalSubset, parameter}) {
        const auto began = std::chrono::steady_clock::now();
        const Parsed parsed = parse(bytes);
        // A generous limit: refusing at the declaration takes next to no time, whereas expanding
        // the nested entities would be likely to go past it.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
        EXPECT_EQ(typvue::idfxErrorText(parsed.status),
                  "a document type declaration at line 2, refused: IDFX has none");
        // The declaration comes before the root element, so nothing can have been delivered by
        // then.
        EXPECT_TRUE(parsed.records.empty());
        EXPECT_EQ(parsed.status.events, 0u);
    }
}

// A small file with every quirk, cut into two pieces at every offset and fed a byte at a
// time, reads as it does whole: nothing depends on where a block ends.
TEST(IdfxReader, BlockBoundariesAtEveryOffsetChangeNothing) {
    // Holds tokens that a cut could split: the byte-order mark, multi-byte characters, references,
    // comment and CDATA delimiters, and an element the reader does not know.
    const std::string bytes =
        "\xEF\xBB\xBFVK_END" +
        logOf(keyboard(0, 0, 1, "100", "VK_A", "\xC3\xA4") +
              keyboard(1, 1, 2, "200", "VK_BACK", "&#x8;") + "<!-- &#x8; -->" +
              keyboard(2, 0, 1, "300", "VK_BACK", "&#8;&amp;&#x08;") +
              "<x><![CDATA[&#x8;]]></x>" + replacement(3, 0, 1, "&#x8;\xE2\x80\x93") +
              insert(4, 0, "&#x1F;") + otherEvent(5, "mouse"));
    // Checked by itself first, since every divided run is compared with it; a wrong reference
    // result would make those comparisons worthless.
    const Parsed whole = parse(bytes);
    ASSERT_EQ(whole.status.error, IdfxError::none) << typvue::idfxErrorText(whole.status);
    // Four meta records, three keys, a replacement and an insert. The mouse event and the unknown
    // element add none.
    ASSERT_EQ(whole.records.size(), 9u);
    EXPECT_EQ(whole.records[5].value, "\x08");
    EXPECT_EQ(whole.records[6].value, "\x08&\x08");
    EXPECT_EQ(whole.records[7].text, "\x08\xE2\x80\x93");
    EXPECT_EQ(whole.records[8].text, "\x1F");
    // One in the second key, two in the third, one each in the replacement and the insert. Those
    // in the comment and the CDATA section do not count.
    EXPECT_EQ(whole.status.controlReferences, 5u);
    EXPECT_EQ(whole.status.strayBytes, 6u);
    EXPECT_TRUE(whole.status.byteOrderMark);

    const auto same = [&](const Parsed& parsed, const std::string& how) {
        EXPECT_EQ(parsed.records, whole.records) << how;
        EXPECT_EQ(parsed.status.controlReferences, whole.status.controlReferences) << how;
        EXPECT_EQ(parsed.status.strayBytes, whole.status.strayBytes) << how;
        EXPECT_EQ(parsed.status.byteOrderMark, whole.status.byteOrderMark) << how;
        EXPECT_EQ(parsed.status.ignoredEvents, whole.status.ignoredEvents) << how;
        EXPECT_EQ(parsed.status.error, IdfxError::none) << how;
    };
    // Both ends are included, so the first or the last piece is also tried empty. Every offset
    // means a full parse, which is why the fixture is small.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        same(parsePieces(bytes, {cut}), "cut at " + std::to_string(cut));
    }
    std::vector<std::size_t> everyByte;
    // Starts at 1 and stops before the size, so each piece is exactly one byte and none is empty.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        everyByte.push_back(cut);
    }
    same(parsePieces(bytes, everyByte), "a byte at a time");

    // An error is found at the same line wherever the blocks end.
    const std::string bad = bytes.substr(0, bytes.size() - 8) + "</bad></log>";
    const Parsed badWhole = parse(bad);
    ASSERT_EQ(badWhole.status.error, IdfxError::notWellFormed);
    // Every seventh offset is enough here; after the cut inside or behind the error, the later
    // piece must not change what was reported.
    for (std::size_t cut = 0; cut <= bad.size(); cut += 7) {
        const Parsed parsed = parsePieces(bad, {cut});
        EXPECT_EQ(typvue::idfxErrorText(parsed.status), typvue::idfxErrorText(badWhole.status));
        EXPECT_EQ(parsed.records, badWhole.records);
    }
}

// The reader hands expat less than the file: white space between two pieces of markup goes
// where no field's text can hold it. A field's text is still all of its character data, as
// XML defines it (a line end, CR LF or CR alone, as one line feed), wherever the markup
// inside it stands and wherever the pieces end, and every line is still the file's own.
TEST(IdfxReader, WhiteSpaceBesideMarkupInAFieldIsItsText) {
    // Text next to markup is where dropping white space could go wrong. Some rows have a '>' that
    // is plain text or comes from a reference, so the byte alone does not show that markup has
    // ended.
    const struct {
        std::string inside; // a key's <value>, as written
        std::string text;   // its text
    } cases[] = {
        {"\n", "\n"},
        {"\r\n", "\n"},
        {"\r", "\n"},
        {" \n\t ", " \n\t "},
        {"a>\n   ", "a>\n   "},
        {">\n", ">\n"},
        {"x/>\n  ", "x/>\n  "},
        {"&gt;\n  ", ">\n  "},
        {"<b>x</b>\n  <i>y</i>\n", "x\n  y\n"},
        {"<b/>\n  <i/>\n", "\n  \n"},
        {"<b>\n</b>\n", "\n\n"},
        {"<b>x</b>\r\n  <i/>\r", "x\n  \n"},
        {"a<!--c-->\n<!--d-->b", "a\nb"},
        {"<![CDATA[x]]>\n  <![CDATA[y]]>\n", "x\n  y\n"},
        {"a<?p q?>\n<?p r?>b\n", "a\nb\n"},
    };
    for (const auto& c : cases) {
        const std::string bytes = logOf(keyboard(0, 0, 1, "100", "VK_A", c.inside) +
                                        keyboard(1, 1, 2, "200", "VK_B", "b"));
        // The second key's line, counted in the file: its line ends before it, plus one.
        std::uint64_t second = 1;
        const std::size_t secondAt = bytes.find("<event id=\"1\"");
        for (std::size_t i = 0; i < secondAt; ++i) {
            // A CR LF pair counts once, at its line feed; a CR alone counts by itself. Looking one
            // byte ahead stays within the string because the second event follows.
            second += bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n') ? 1U : 0U;
        }
        // The assertions leave only this lambda when they fail, so the remaining cuts are still
        // tried. Record 4 is the key under test and record 5 the one after it, whose line shows
        // whether any line end was lost.
        const auto check = [&](const Parsed& parsed, const std::string& how) {
            ASSERT_EQ(parsed.status.error, IdfxError::none) << how << typvue::idfxErrorText(parsed.status);
            ASSERT_EQ(parsed.records.size(), 6u) << how;
            EXPECT_EQ(parsed.records[4].value, c.text) << how;
            EXPECT_EQ(parsed.records[4].line, firstEventLine) << how;
            EXPECT_EQ(parsed.records[5].value, "b") << how;
            EXPECT_EQ(parsed.records[5].line, second) << how;
        };
        check(parse(bytes), c.inside);
        // A cut can fall between CR and LF, where treating the two halves separately would give
        // two line feeds.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            check(parsePieces(bytes, {cut}), c.inside + " cut at " + std::to_string(cut));
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            everyByte.push_back(cut);
        }
        check(parsePieces(bytes, everyByte), c.inside + " a byte at a time");
    }
}

// Indentation of tabs, blank lines and CR LF line ends gives the lines the file has: each
// record's and each error's line is that of the same log with line feeds alone.
TEST(IdfxReader, LinesStayTheFilesOwnWhateverTheIndentation) {
    // The insert's text ends in a line feed that belongs to the field. It lets the test tell line
    // ends in content from those in indentation.
    const std::string events = keyboard(0, 0, 1, "100", "VK_A", "a") + replacement(1, 0, 1, "x") +
                               insert(2, 0, "y\n") + keyboard(3, 1, 2, "200", "VK_B", "b");
    const std::string plain = logOf(events);
    // Rewrites every line end, and with tabs set also the spaces that start a line. Spaces inside
    // a line, as in an attribute list or a value, are kept.
    const auto rewritten = [](const std::string& bytes, const std::string& lineEnd, bool tabs) {
        std::string out;
        // True from a line end until the first character that is not a space.
        bool indent = false;
        for (const char c : bytes) {
            if (c == '\n') {
                out += lineEnd;
                indent = true;
                continue;
            }
            if (indent && c == ' ' && tabs) {
                // The flag stays set, so each leading space is replaced in turn: the four before
                // an event become four extra lines.
                out += "\t\n"; // a tab and a blank line for a space of indentation
                continue;
            }
            // The first other character ends the indentation. Without this, spaces later in the
            // line would be rewritten too, and tags and values would change.
            indent = indent && c == ' ';
            out += c;
        }
        return out;
    };
    // A blank line for every space of indentation: each moves the lines after it by one.
    const Parsed expected = parse(plain);
    ASSERT_EQ(expected.status.error, IdfxError::none);
    for (const std::string& lineEnd : {std::string("\r\n"), std::string("\r")}) {
        const Parsed parsed = parse(rewritten(plain, lineEnd, false));
        ASSERT_EQ(parsed.status.error, IdfxError::none) << typvue::idfxErrorText(parsed.status);
        ASSERT_EQ(parsed.records.size(), expected.records.size());
        for (std::size_t i = 0; i < parsed.records.size(); ++i) {
            // CR LF or CR in place of each line feed leaves the number of lines alone, so the
            // lines must equal those of the plain log.
            EXPECT_EQ(parsed.records[i].line, expected.records[i].line) << i;
            EXPECT_EQ(parsed.records[i].key, expected.records[i].key) << i;
            EXPECT_EQ(parsed.records[i].value, expected.records[i].value) << i;
        }
        EXPECT_EQ(parsed.records[6].text, "y\n"); // the insert's own line end, as XML reads it
    }
    // With a blank line for each space of indentation, a record's line is its line in the
    // file: one more than the line ends before it.
    const std::string blank = rewritten(plain, "\n", true);
    const Parsed tabbed = parse(blank);
    ASSERT_EQ(tabbed.status.error, IdfxError::none) << typvue::idfxErrorText(tabbed.status);
    // Records come in file order, so each search starts just past the last match. Otherwise every
    // meta record would find the first entry again.
    std::size_t from = 0;
    for (const IdfxRecord& record : tabbed.records) {
        // Meta records have no id to search for, so their start tag and the moving search position
        // identify them.
        const std::string start = record.kind == IdfxRecordKind::meta ? "<entry>" : "<event id=\"" + record.id + "\"";
        const std::size_t at = blank.find(start, from);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(record.line, 1 + static_cast<std::uint64_t>(std::count(blank.begin(), blank.begin() + static_cast<std::ptrdiff_t>(at), '\n')))
            << start;
        from = at + 1;
    }
    // An error's line, in each form and wherever the pieces end.
    for (const bool tabs : {false, true}) {
        // CR LF and not CR alone, because the expected line below is found by counting line feeds.
        std::string bad = rewritten(plain, tabs ? "\n" : "\r\n", tabs);
        const std::size_t at = bad.find("</key>", bad.find("<event id=\"3\""));
        // The replacement has the same length, so the offset found before still points at the
        // damaged tag when the lines before it are counted.
        bad.replace(at, 6, "</kex>");
        const std::uint64_t line = 1 + static_cast<std::uint64_t>(std::count(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        // Every fifth offset, to keep the number of full parses down on text that the extra lines
        // have made longer.
        for (std::size_t cut = 0; cut <= bad.size(); cut += 5) {
            EXPECT_EQ(typvue::idfxErrorText(parsePieces(bad, {cut}).status),
                      "not well-formed XML at line " + std::to_string(line) + ": mismatched tag")
                << tabs << " cut at " << cut;
        }
    }
}

// UTF-8 text of code points below U+10000 in UTF-16, either byte order.
std::string utf16Of(const std::string& utf8, bool bigEndian) {
    // Expects well-formed UTF-8: the lead byte alone decides how many bytes are read, without a
    // check that they are there or are continuation bytes.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead < 0xE0 ? 2 : 3);
        // Keeps the lead byte's payload bits: seven for one byte, five for two, four for three.
        std::uint32_t code = length == 1 ? lead : (length == 2 ? lead & 0x1FU : lead & 0x0FU);
        for (std::size_t k = 1; k < length; ++k) {
            // Each continuation byte adds six bits. For E0 A8 BE that is 0, then 0x28, then 0x28 *
            // 64 + 0x3E = 0x0A3E.
            code = (code << 6U) | (static_cast<unsigned char>(utf8[i + k]) & 0x3FU);
        }
        i += length;
        const char high = static_cast<char>(code >> 8U);
        const char low = static_cast<char>(code & 0xFFU);
        // Braces make a string of exactly these two characters, even when one is zero, as the high
        // byte is for all ASCII text.
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// In UTF-16, the bytes of '>', a line feed, a space and '<' may be two other characters:
// U+0A3E and U+3C20 are 3E 0A 20 3C in little-endian order. They stay those characters, and
// the lines stay the file's own.
TEST(IdfxReader, SixteenBitTextKeepsBytesThatLookLikeIndentation) {
    // Put in a value, where losing or moving any of these bytes would change the text that is
    // compared below.
    const std::string value = "\u0a3e\u3c20x"; // as UTF-8
    const std::string body = "<log>\n    <meta>\n" + entry("__LogProgramVersion", value) + "    </meta>\n" +
                             keyboard(0, 0, 1, "100", "VK_A", "a") + "</log>\n";
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    // Little-endian, as expat takes 3C 00 without a byte-order mark, and with one.
    for (const bool bigEndian : {false}) {
        for (const bool mark : {true, false}) {
            std::string bytes = mark ? (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
            // The mark is already in the encoded form and is put in front as it is; only the
            // document itself is converted.
            bytes += utf16Of(declared + body, bigEndian);
            const Parsed parsed = parse(bytes);
            ASSERT_EQ(parsed.status.error, IdfxError::none) << typvue::idfxErrorText(parsed.status);
            ASSERT_EQ(parsed.records.size(), 2U);
            EXPECT_EQ(parsed.records[0].value, value) << bigEndian << mark;
            EXPECT_EQ(parsed.records[0].line, 4U) << bigEndian << mark;
            EXPECT_EQ(parsed.records[1].line, 9U) << bigEndian << mark;
            std::string bad = declared + body;
            // Searches from the event on, since the meta entry has a key end tag of its own. The
            // damage is done in UTF-8, before encoding.
            bad.replace(bad.find("</key>", bad.find("<event")), 6, "</kex>");
            // Keeps only the two bytes of the mark, or nothing, and the damaged document is then
            // added after it.
            bytes.resize(mark ? 2 : 0);
            bytes += utf16Of(bad, bigEndian);
            // The key is the event's tenth line: 9 + 9 = 18.
            EXPECT_EQ(typvue::idfxErrorText(parse(bytes).status), "not well-formed XML at line 18: mismatched tag")
                << bigEndian << mark;
        }
    }
}

// After the root element, whatever comes is junk, wherever the pieces end (expat itself names
// another token first when one is cut at a piece's end).
TEST(IdfxReader, JunkAfterTheRootIsJunkWhereverThePiecesEnd) {
    const std::string bytes = logOf("") + "version=\"1.0\"?>\n<log><a>&#x8;</a></log>\n";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const Parsed parsed = parsePieces(bytes, {cut});
        EXPECT_EQ(typvue::idfxErrorText(parsed.status),
                  "not well-formed XML at line " + std::to_string(firstEventLine + 1) +
                      ": junk after document element")
            << cut;
        // The first log's records stay, and the second adds nothing, wherever the cut falls.
        EXPECT_EQ(parsed.records, metaRecords()) << cut;
    }
}

// Covers the path from a file descriptor through a caller's block to single records, and that
// peeking at a record does not use it up.
TEST(IdfxReader, ReadsAFileInBlocksOfAnySize) {
    std::string events;
    for (int i = 0; i < 300; ++i) {
        // Every seventh value is a control reference, starting with the first: 0, 7 and so on to
        // 294, which makes 43.
        events += keyboard(i, i, i + 1, std::to_string(1000 + i), "VK_E", i % 7 == 0 ? "&#x8;" : "e");
    }
    const std::string bytes = "VK_END" + logOf(events);
    const Parsed whole = parse(bytes);
    ASSERT_EQ(whole.records.size(), 304u);
    const std::string path = support::writeTempFile(bytes);
    // From one byte at a time to a block larger than the file, with sizes that split tokens and
    // the one that fits exactly.
    for (std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                  std::size_t{65536}, bytes.size(), bytes.size() + 1}) {
        const typvue::OpenedFile file = typvue::openLogFile(path.c_str());
        ASSERT_GE(file.fd, 0);
        std::vector<char> block(blockSize);
        IdfxReader reader{file.fd, block};
        std::vector<IdfxRecord> records;
        IdfxRecord record;
        for (;;) {
            // Every other record is looked at first: what the next read then takes.
            const IdfxRecord* next = records.size() % 2 == 0 ? typvue::peekIdfxRecord(reader) : nullptr;
            // Copied before the read, because the pointer leads into what the reader holds and the
            // read may change it.
            const IdfxRecord peeked = next != nullptr ? *next : IdfxRecord{};
            if (!typvue::readIdfxRecord(reader, record)) {
                // There are 304 records, an even number, so the last round does peek, and the peek
                // must agree with the read that nothing is left.
                EXPECT_EQ(next, nullptr);
                break;
            }
            if (next != nullptr) {
                EXPECT_EQ(record, peeked) << blockSize;
            }
            records.push_back(record);
        }
        typvue::closeLogFile(file.fd);
        EXPECT_EQ(records, whole.records) << blockSize;
        // Runs after the descriptor is closed: once the end is reached, peeking and reading must
        // go on reporting it, and the status checked next must still be without error.
        EXPECT_EQ(typvue::peekIdfxRecord(reader), nullptr);
        EXPECT_EQ(reader.parser.status().error, IdfxError::none) << blockSize;
        EXPECT_EQ(reader.parser.status().strayBytes, 6u);
        EXPECT_EQ(reader.parser.status().controlReferences, 43u);
        // Counts the file's bytes, with the six stray ones before the XML included.
        EXPECT_EQ(reader.bytesRead, bytes.size());
        EXPECT_FALSE(typvue::readIdfxRecord(reader, record));
    }
}

TEST(IdfxReader, CountsEventTypesItDoesNotReadUpToABoundOfNames) {
    // An event without a type attribute, which is counted under an empty name and takes up one of
    // the places.
    std::string events = "<event id=\"0\"/>";
    for (int i = 1; i < 71; ++i) {
        // Gives the 70 names type100 to type169, more than the map has room for.
        events += otherEvent(i, "type" + std::to_string(99 + i));
    }
    // A name already in the map still adds to its own count after the map is full, while the last
    // event's new name has to join the shared one.
    events += otherEvent(71, "type100") + otherEvent(72, std::string(65, 'x'));
    const Parsed parsed = parse(logOf(events));
    ASSERT_EQ(parsed.status.error, IdfxError::none);
    // One event without a type, 70 in the loop and two more.
    EXPECT_EQ(parsed.status.events, 73u);
    EXPECT_EQ(parsed.status.ignoredEvents.size(), typvue::maxIgnoredTypes);
    // The first 63 names as they come, then every later one under one name.
    EXPECT_EQ(parsed.status.ignoredEvents.at(""), 1u);
    EXPECT_EQ(parsed.status.ignoredEvents.at("type100"), 2u);
    // The nameless event and type100 to type161 make 63 names, so this is the last to get a place
    // of its own.
    EXPECT_EQ(parsed.status.ignoredEvents.at("type161"), 1u);
    EXPECT_EQ(parsed.status.ignoredEvents.count("type162"), 0u);
    std::uint64_t total = 0;
    for (const auto& [name, count] : parsed.status.ignoredEvents) {
        total += count;
    }
    // The bound limits the names, not the counting: no event may be lost from the total.
    EXPECT_EQ(total, 73u);
    // The eight names type162 to type169 and the one of 65 letters.
    EXPECT_EQ(parsed.status.ignoredEvents.at("…"), 9u);
    // The meta records alone; ignored events leave none.
    EXPECT_EQ(parsed.records.size(), 4u);
}

// A name that ends in the extension decides by itself, whatever the first bytes are. Otherwise the
// text must open with "<?xml" or "<log", directly or after a whole byte-order mark.
TEST(IdfxFormat, ByNameInAnyCaseOrByItsFirstBytes) {
    // The binary samples give their length, since a string built from the literal alone would end
    // at the first zero byte. The extension must come last, so x.idfx.log does not count by name,
    // and only a prefix is compared, so "<logfile" does count.
    const struct {
        const char* name;
        std::string first;
        bool idfx;
    } cases[] = {
        {"M_il_1.idfx", "VK_END<?xml", true},
        {"x.IDFX", "", true},
        {"dir/x.IdFx", "\x01\x02", true},
        {"-", "<?xml version", true},
        {"-", "\xEF\xBB\xBF<?xml version", true},
        {"session", "<log>", true},
        {"session.log", "\xEF\xBB\xBF<log>", true},
        {"day1.log", std::string("\x0E\x00\x0B\x00", 4), false},
        {"x.idfx.log", std::string("\x0E\x00", 2), false},
        {"idfx", "", false},
        {".idf", "", false},
        {"x", " <?xml", false},
        {"x", "<?xm", false},
        {"x", "\xEF\xBB<?xml", false},
        {"x", "<logfile", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typvue::isIdfxLog(c.name, c.first), c.idfx) << c.name << " " << c.first;
    }
}

} // namespace
