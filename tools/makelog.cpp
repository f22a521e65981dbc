// Writes a realistic keystroke log and, next to it, the exact report that typvue must print
// for it. The report is built here from this file's own key list and exact integer time
// arithmetic, not from typvue's code, so comparing the two checks the program.
//
//   typvue_makelog DIR                  writes DIR/day1.log and DIR/day1.report
//   typvue_makelog --entries N FILE [--keystrokes-only] [--profile P] [--seed S] [--words W]
//                                       writes a log of N entries (no report): one writer's
//                                       session of the writer model (writer_model.h), or a
//                                       stress shape of the benchmarks (stress_logs.h)
//   typvue_makelog --study DIR [--logs N] [--seed S] [--minutes LOW-HIGH] [--empty] [--words W]
//                                       writes a study of N writer-model sessions (default
//                                       5000) in nested folders, some named in DOS's upper
//                                       case, and one archive log in a thousand far longer;
//                                       --empty writes N logs of a header alone. The same seed
//                                       (default 1) and word list give the same bytes.
//   typvue_makelog --help
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stress_logs.h"
#include "us_layout.h"
#include "writer_model.h"

namespace {

// Bytes of the log not yet on disk. With no sink set they stay here until main writes them out in
// one piece; with one set, takeEntry empties the buffer as it fills.
std::string logBytes;
std::string report;
// The clock of the log, in timer ticks since midnight. Entries store this absolute value, not the
// gap from the entry before, so it has to be set to the header's start before the first entry.
std::uint32_t ticks = 0;
// No option changes this start value, and so the example and the steady profile come out the same
// on each run.
std::uint32_t lcgState = 12345;

// For long logs: no report, the log streamed to `sink`, and no entry past `entryLimit`.
bool buildingReport = true;
// Null for the example, which is held in memory whole because the log and the report are written
// at the end.
std::FILE* sink = nullptr;
// The default stands for no limit, which suits buildExample: its script ends by itself.
// typingSession ends at nothing but this limit, so it has to be lowered first.
std::uint64_t entryLimit = UINT64_MAX;
// Counts keystrokes and comments together; the keystrokes alone are this less commentsWritten.
std::uint64_t entriesWritten = 0;
std::uint64_t commentsWritten = 0;
bool withComments = true;
// A study's logs are sized in keystrokes, their comments coming on top.
bool limitCountsComments = true;
// The extra ticks of a typist's occasional long pause.
std::uint32_t longPauseTicks = 30;

// The count that is held against entryLimit. takeEntry and the loop of typingSession both go
// through it, so they agree on when the log is full.
std::uint64_t limitedEntries() {
    return limitCountsComments ? entriesWritten : entriesWritten - commentsWritten;
}

// Asks leave to write one more entry, and has to come before any byte of it. On false the caller
// must return with the log, the clock and the report untouched. With a limit of 3, three calls
// return true and the fourth false; with 0 the first is refused. Testing for equality is enough
// because the count starts at 0 and grows by one at a time.
bool takeEntry() {
    if (limitedEntries() == entryLimit) {
        return false;
    }
    ++entriesWritten;
    // The buffer is emptied between entries, before the new one adds its bytes, so it can pass 1
    // MiB by no more than the last entry. What remains at the end is left for writeTypingLog to
    // write.
    if (sink != nullptr && logBytes.size() >= (1u << 20)) {
        std::fwrite(logBytes.data(), 1, logBytes.size(), sink);
        logBytes.clear();
    }
    return true;
}

// Gives 0 to range - 1; range must not be 0. Each call moves the one shared state, so adding,
// dropping or reordering a call changes all that is drawn after it, and with it the bytes of the
// log.
std::uint32_t nextRandom(std::uint32_t range) {
    lcgState = lcgState * 1103515245u + 12345u;
    // Takes bits 16 to 30, since the low bits of a generator that wraps at a power of two repeat
    // after short cycles. The shift binds tighter than the mask.
    return (lcgState >> 16 & 0x7FFF) % range;
}

// Low byte first whatever the host's own byte order: 0x1C0D goes out as 0D 1C. Bits above the
// sixteenth are dropped.
void put16(std::uint32_t v) {
    logBytes += static_cast<char>(v & 0xFF);
    logBytes += static_cast<char>(v >> 8 & 0xFF);
}
// Low half first, so that all four bytes run from low to high: 163840, which is 0x00028000, goes
// out as 00 80 02 00.
void put32(std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
}

// Exact: hundredths since midnight = floor(ticks * 100 / 18.20648193).
std::string timeText(std::uint32_t count) {
    // Both sides are scaled by 10^8 to keep the tick rate a whole number, and the division rounds
    // down. 594287 ticks give 3264150 hundredths, which is 09:04:01.50. The product fits in 64
    // bits up to 1,844,674,407 ticks; a day has about 1,573,040.
    const std::uint64_t hundredths =
        static_cast<std::uint64_t>(count) * 10000000000ULL / 1820648193ULL;
    const std::uint64_t s = hundredths / 100;
    char text[16];
    // Eleven characters while the hours have two digits, the width that key sets aside for the
    // time. Hours are not wrapped at 24.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(s / 3600),
                  static_cast<unsigned>(s % 3600 / 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(hundredths % 100));
    return text;
}

// Typing rhythm: two to seven ticks between keys, now and then a longer pause.
void advance() {
    // One draw settles both parts. 138 is 6 times 23, so each remainder by 6 is equally likely,
    // and six draws (0, 23, 46, 69, 92, 115) bring the long pause. A draw of 23 gives 2 + 5 + 30 =
    // 37 ticks.
    const std::uint32_t r = nextRandom(138);
    ticks += 2 + r % 6 + (r % 23 == 0 ? longPauseTicks : 0);
}

// Appends one keystroke of 14 bytes to the log and, for the example, its line to the report. The
// name goes to the report alone: the log holds just the key word, and typvue has to find the name
// from it.
void key(std::uint16_t keyWord, std::string_view name, std::uint8_t shiftFlags = 0) {
    if (!takeEntry()) {
        return;
    }
    // Comes after takeEntry, so that a refused key moves neither the clock nor the random state.
    advance();
    put32(ticks);
    put16(0);                                  // record kind: keystroke
    put16(0);                                  // comment length: unused for keystrokes
    put16(keyWord);                            // ASCII value, then scan code
    logBytes += static_cast<char>(shiftFlags); // the tail: logger's shift state, not reported
    logBytes += std::string(3, '\0');
    if (!buildingReport) {
        return;
    }

    // The line starts as 77 spaces, and each field then replaces as many characters as it has
    // itself, which keeps the columns after it in place. A name has 33 columns before it would run
    // into the scan code at 36; the time ends exactly at the edge, 66 + 11 = 77.
    std::string line(77, ' ');
    line.replace(3, name.size(), name);
    char hex[8];
    // The high byte is the scan code and the low byte the ASCII value: for Enter, 0x1C0D, the two
    // columns read 1Ch and 0Dh.
    std::snprintf(hex, sizeof hex, "%02Xh", keyWord >> 8);
    line.replace(36, 3, hex);
    std::snprintf(hex, sizeof hex, "%02Xh", keyWord & 0xFF);
    line.replace(52, 3, hex);
    line.replace(66, 11, timeText(ticks));
    report += line + "\r\n";
}

// Appends an operator's comment: 14 fixed bytes, as many as a keystroke takes, and then the text.
// The clock moves by a fixed 200 ticks, about eleven seconds, without a random draw.
void comment(std::string_view text) {
    if (!takeEntry()) {
        return;
    }
    ++commentsWritten;
    ticks += 200;
    put32(ticks);
    // The record kind, 0 for a keystroke. Low byte first, this one goes out as 00 01.
    put16(0x0100);
    // The length field has 16 bits, so the text may be at most 65535 bytes long.
    put16(static_cast<std::uint32_t>(text.size()));
    // Zeros stand where a keystroke has its key word and tail, so the text begins at byte 14 of
    // the entry.
    logBytes += std::string(6, '\0');
    logBytes += text;
    if (!buildingReport) {
        return;
    }
    // The report sets a comment off with a blank line on either side and gives no time for it,
    // though the log holds one.
    report += "\r\n   Comment:  ";
    report += text;
    report += "\r\n\r\n";
}

using usLayout::KeyRow;
using usLayout::keyRows;

// Turns text into the keys of a US keyboard that type it, one key call a character. The space is
// dealt with first, by its own key word; other characters are looked up in the rows of usLayout.
void type(std::string_view text) {
    for (const char c : text) {
        if (c == ' ') {
            key(0x3920, "Space");
            continue;
        }
        bool found = false;
        // The search runs on after a match, so a character must stand in just one place in the
        // table: a second place would add a second keystroke.
        for (const KeyRow& row : keyRows) {
            for (const bool shift : {false, true}) {
                const std::size_t at = (shift ? row.shifted : row.plain).find(c);
                if (at == std::string_view::npos) {
                    continue;
                }
                // Neighbouring keys of a row have consecutive scan codes, so the position in the
                // row is the offset from firstScan. In a row that starts at 0x1E, the first key
                // typing 'a' (61h) gives the key word 0x1E61.
                const auto scan = static_cast<std::uint16_t>(row.firstScan + at);
                key(static_cast<std::uint16_t>(scan << 8 | static_cast<unsigned char>(c)),
                    std::string_view(&c, 1), shift ? 0x02 : 0x00);
                found = true;
            }
        }
        // A character without a key leaves a message and no entry, and the text goes on with the
        // next one. The log and the report still agree, as both lack it.
        if (!found) {
            std::fprintf(stderr, "makelog: no key types '%c'\n", c);
        }
    }
}

void enter() {
    key(0x1C0D, "Enter");
}
void backspace(int n) {
    for (int i = 0; i < n; ++i) {
        key(0x0E08, "Backspace");
    }
}
void repeat(int n, std::uint16_t keyWord, std::string_view name) {
    for (int i = 0; i < n; ++i) {
        key(keyWord, name);
    }
}

// Binary mode matters for the report too: its lines already end in CR LF, and text mode on Windows
// would add another CR.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Builds the log and its report side by side in the two globals, header first, then a fixed script
// of keys that covers the less common key words. It needs logBytes empty and buildingReport still
// true, as they are at the start of the program.
void buildExample() {
    const std::string_view creator = "M. Okafor, Typtra Logger 2.1";
    // An hour is about 65543 ticks. The sum is 594287, which the report's heading shows as
    // 09:04:01.50.
    const std::uint32_t startTicks = 9 * 65543 + 4400; // shortly after 9 a.m.
    put16(14);                                         // day
    put16(11);                                         // month
    put16(1996);                                       // year
    put16(4);                                          // fourth date word: unused by the report
    put32(startTicks);
    put16(static_cast<std::uint32_t>(creator.size()));
    logBytes += creator;
    report = "   Typtra keystroke report using DAY1.LOG\r\n\r\n";
    report += "   Log created by ";
    report += creator;
    // The date is spelled out by hand and has to agree with the day, month and year words put into
    // the header above.
    report += " on 11/14/1996 at " + timeText(startTicks) + "\r\n\r\n\r\n";
    report += "   Keystroke                     Scan Code      ASCII Value       Time       \r\n";
    report +=
        "   ---------                     ---------      -----------       -----------\r\n\r\n";
    // The script opens with a comment, which adds 200 ticks, so the first entry falls 290 ticks
    // after the start.
    ticks = startTicks + 90;

    comment("Session 14: quarterly note to the regional office");
    key(0x2100, "Alt F", 0x08);
    key(0x3100, "Alt N", 0x08);
    type("Dear Mr. Ohlsen,");
    enter();
    enter();
    type("Thank you for your letter of March 3rd. The figures you asked for ");
    // A slip put right: three Backspaces take "vae" off "hvae", and the "ave" typed next makes it
    // "have".
    type("are below; I hvae");
    backspace(3);
    type("ave checked them twice:");
    enter();
    key(0x0F09, "Tab");
    type("Units sold (Q1): 1,284 @ $12.50 -- about 16% above plan.");
    enter();
    key(0x0F09, "Tab");
    type("Returns: 37 <see note #2>");
    // A low byte of E0h marks the gray cursor keys apart from the number keypad, whose keys have
    // 00h there, as in 0x4800 for the plain Up Arrow further on.
    repeat(6, 0x4BE0, "Gray Left Arrow");
    key(0x53E0, "Gray Delete");
    type("N");
    key(0x4FE0, "Gray End", 0x00);
    enter();
    key(0x1F13, "Ctrl S", 0x04);
    comment("Saved draft; checking the totals against the ledger");
    key(0x4800, "Up Arrow");
    key(0x4800, "Up Arrow");
    key(0x47E0, "Gray Home");
    key(0x74E0, "Ctrl Gray Right Arrow", 0x04);
    key(0x74E0, "Ctrl Gray Right Arrow", 0x04);
    type("[revised] ");
    key(0x5000, "Down Arrow");
    key(0x5000, "Down Arrow");
    key(0x4FE0, "Gray End");
    enter();
    type("Best regards & \"thanks\" again,");
    enter();
    type("M. Okafor {Regional Office} ~ |ext. 42|");
    // The low byte, 1Ah, is DOS's end-of-file mark for text. A reader that opened the log in text
    // mode on Windows could stop here and miss the entries that follow.
    key(0x2C1A, "Ctrl Z", 0x04);
    key(0x1C0D, "Enter");
    key(0x3B00, "F1");
    key(0x011B, "Esc");
    key(0x5400, "Shift F1", 0x02);
    key(0x8600, "F12");
    key(0xE02F, "Unknown"); // keypad slash: not a key the report names
    // Here E0h is the high byte, the other way round from the gray arrows. The low byte is the
    // same 0Dh as for the main Enter, 0x1C0D, so the scan code alone tells the two apart.
    key(0xE00D, "Enter (number keypad)");
    // Again the scan code decides: the low byte is the plain '+' that the main keyboard also
    // types, but the report has to name the gray key.
    key(0x4E2B, "Gray +");
    key(0x372A, "Gray *");
    key(0x1F13, "Ctrl S", 0x04);
    key(0x2D00, "Alt X", 0x08);
    comment("End of session");
}

// Sentences of common words, with the slips and moves of real typing: a wrong letter taken
// back with Backspace, a cursor key now and then, Enter at the end of a line.
void typingSession() {
    // Characters used here must be in the usLayout table, or type will leave them out with a
    // message.
    constexpr std::array<std::string_view, 24> words = {
        "the",   "report", "of",  "and",    "keystroke", "to",    "a",       "log",
        "in",    "for",    "is",  "on",     "that",      "with",  "figures", "office",
        "March", "total",  "3rd", "$12.50", "(see",      "note)", "it's",    "100%"};
    std::size_t column = 0;
    bool sentenceStart = true;
    // Measured in entries, comments included: the first comment falls due once 200 entries are
    // written.
    std::uint64_t nextComment = 200;
    // Looked at once a word, so the limit may be reached in the middle of one. takeEntry then
    // refuses the remaining keys, and the log still has exactly the entries asked for.
    while (limitedEntries() < entryLimit) {
        if (withComments && entriesWritten >= nextComment) {
            comment("checkpoint: autosave");
            // The next one falls due 150 to 249 entries after the point where this one was due.
            nextComment += 150 + nextRandom(100);
        }
        std::string word(words[nextRandom(words.size())]);
        // Leaves "$12.50", "(see" or "3rd" as they are when they open a sentence, since they have
        // no small letter in front to raise.
        if (sentenceStart && word[0] >= 'a' && word[0] <= 'z') {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        // About one word in thirty is preceded by a wrong letter, taken back at once, so the text
        // ends up the same.
        if (nextRandom(30) == 0) {
            type("q");
            backspace(1);
        }
        type(word);
        sentenceStart = nextRandom(9) == 0;
        // The comma's draw is made only when the sentence goes on. The number of draws per word
        // thus varies, and a change here shifts the rest of the log.
        type(sentenceStart ? ". " : nextRandom(12) == 0 ? ", " : " ");
        // Counts one character after the word even for ". " and ", ", so lines may run a little
        // past the 70 columns tested below.
        column += word.size() + 1;
        if (nextRandom(80) == 0) {
            // Left and then Right, so the cursor is back at the end of the text before the next
            // word.
            key(0x4BE0, "Gray Left Arrow");
            key(0x4DE0, "Gray Right Arrow");
        }
        if (column > 70) {
            enter();
            column = 0;
        }
    }
}

// What a log's header says.
struct LogHeader {
    std::uint16_t day = 22;
    std::uint16_t month = 12;
    std::uint16_t year = 2026;
    std::uint32_t startTicks = 163840; // about 2:30 a.m.
    std::string_view creator = "typvue_makelog";
};

// Writes 14 fixed bytes and then the creator's name, in the same order as buildExample. It also
// starts the clock at the header's time, so the first entry lies one gap after it.
void putHeader(const LogHeader& header) {
    put16(header.day);
    put16(header.month);
    put16(header.year);
    put16(0);
    put32(header.startTicks);
    put16(static_cast<std::uint32_t>(header.creator.size()));
    logBytes += header.creator;
    ticks = header.startTicks;
}

// Writes one steady log through the shared state. The limit, the counters and the buffer are reset
// before the header goes in; withComments is the caller's to set beforehand.
bool writeTypingLog(std::uint64_t entries, const char* path, const LogHeader& header = {}) {
    sink = std::fopen(path, "wb");
    if (sink == nullptr) {
        return false;
    }
    buildingReport = false;
    entryLimit = entries;
    logBytes.clear();
    entriesWritten = 0;
    commentsWritten = 0;
    putHeader(header);
    typingSession();
    // Writes what takeEntry has not yet flushed; for a log under 1 MiB that is the whole of it.
    const bool ok = std::fwrite(logBytes.data(), 1, logBytes.size(), sink) == logBytes.size();
    return std::fclose(sink) == 0 && ok;
}

// The study's own choices (sizes, names, each writer and each log's seed) come from this
// generator, apart from the typing's, so that one log's length never shifts the next one's keys.
std::uint64_t studyState = 1;
// Gives 0 to range - 1; range must not be 0. As with nextRandom, the order of the calls is part of
// the result: a new draw in writeStudy changes the files that follow.
std::uint64_t studyRandom(std::uint64_t range) {
    std::uint64_t z = studyState += 0x9E3779B97F4A7C15ULL; // splitmix64
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ z >> 27) * 0x94D049BB133111EBULL;
    return (z ^ z >> 31) % range;
}

// Totals over the files finished so far; a file that fails is not added.
struct StudyCounts {
    std::uint64_t logs = 0;
    std::uint64_t keystrokes = 0;
    std::uint64_t bytes = 0;
};

// Ten schools of ten classes of fifty writers; a writer's drafts one folder further down.
std::filesystem::path studyLogPath(const std::filesystem::path& dir, std::uint64_t index) {
    // Log 1507 goes to school-03/class-00/drafts/W01507.LOG: 1507 / 500 is 3, 1507 / 50 is 30 and
    // ends in 0, 1507 % 25 is 7 and 1507 % 8 is 3. School numbers start again after 50,000 logs,
    // but the index in the name keeps the files distinct.
    char folder[32];
    std::snprintf(folder, sizeof folder, "school-%02u/class-%02u",
                  static_cast<unsigned>(index / 500 % 100), static_cast<unsigned>(index / 50 % 10));
    std::filesystem::path path = dir / folder;
    // Two writers in each class of fifty.
    if (index % 25 == 7) {
        path /= "drafts";
    }
    char name[32];
    // Every eighth log comes from a DOS machine: its name in upper case.
    std::snprintf(name, sizeof name, index % 8 == 3 ? "W%05u.LOG" : "w%05u.log",
                  static_cast<unsigned>(index));
    return path / name;
}

// A session's typing time, minutes: spread as the sessions of public studies are (least 1.4,
// quartiles 9.4, 21.3 and 45.5), up to 70, or evenly over the range asked for.
struct MinutesRange {
    double low = 0;
    double high = 0; // 0: the public studies' spread
};
double sessionMinutes(const MinutesRange& range, double u) {
    if (range.high > 0) {
        return range.low + (range.high - range.low) * u;
    }
    constexpr double quartiles[] = {1.4, 9.4, 21.3, 45.5, 70.0};
    // Each quarter of u covers one stretch between neighbouring quartiles, and the remainder moves
    // evenly along it. For u = 0.6, at is 2.4, so the result lies 0.4 of the way from 21.3 to
    // 45.5, or 30.98 minutes.
    const double at = u * 4;
    // Holds u = 1 in the last stretch, where it gives 70; without the bound the line below would
    // read past the end of the array.
    const auto i = std::min(3, static_cast<int>(at));
    return quartiles[i] + (quartiles[i + 1] - quartiles[i]) * (at - i);
}

// main also keeps the seed of a single log here, as both modes take --seed.
struct StudyOptions {
    std::uint64_t logs = 5000;
    std::uint64_t seed = 1;
    bool empty = false;
    MinutesRange minutes;
};

// Writes the sessions first and the archive logs after them. The first file that cannot be opened,
// written or closed ends the study with false; the files before it stay on disk.
bool writeStudy(const std::filesystem::path& dir, const StudyOptions& options,
                const writer::WordList& words, StudyCounts& counts) {
    studyState = options.seed;
    const std::uint64_t logs = options.logs;
    // One log in a thousand is an archive's: a writer's many hours in one log, far longer
    // than any session, so that a study holds logs of every size.
    const std::uint64_t longLogs = options.empty ? 0 : logs / 1000;
    // The sessions' lengths are spread over the whole range: log i takes the stratum order[i]
    // of the spread, so that even a small study's lengths fall as the spread says.
    std::vector<std::uint64_t> order(logs);
    for (std::uint64_t i = 0; i < logs; ++i) {
        order[i] = i;
    }
    // A Fisher-Yates shuffle: each place, from the last down, swaps with one at or below it. With
    // no logs or one log there is nothing to do.
    for (std::uint64_t i = logs; i > 1; --i) {
        std::swap(order[i - 1], order[studyRandom(i)]);
    }
    std::error_code error;
    for (std::uint64_t i = 0; i < logs + longLogs; ++i) {
        const bool isLong = i >= logs;
        const std::filesystem::path path =
            isLong ? dir / "archive" / ("long-" + std::to_string(i - logs + 1) + ".log")
                   : studyLogPath(dir, i);
        // The error is not looked at here: if the folder is missing, opening the file below fails
        // and ends the study.
        std::filesystem::create_directories(path.parent_path(), error);
        // Stops at 28, a day that every month has.
        const auto day = static_cast<std::uint16_t>(1 + studyRandom(28));
        const auto month = static_cast<std::uint16_t>(9 + studyRandom(4));
        constexpr std::uint64_t hourTicks = 65543;
        // Sessions begin in school hours, 8 a.m. to 4 p.m.
        const auto startTicks = static_cast<std::uint32_t>(8 * hourTicks + studyRandom(8 * hourTicks));
        // A log takes four draws from the study's generator: day, month, start and this seed. Its
        // writer, its length and its keys all come from here, so however many draws they need, the
        // next log starts from the same state.
        writer::Random choices(studyRandom(UINT64_MAX));
        const writer::Writer who = writer::drawWriter(choices);
        writer::SessionPlan plan;
        plan.startTicks = startTicks;
        const double stratum = isLong ? 0 : static_cast<double>(order[i]);
        // Places the log inside its own stratum. With four logs and stratum 2, u falls between 0.5
        // and 0.75 for a uniform() between 0 and 1, and the public spread gives 21.3 to 45.5
        // minutes.
        plan.minutes = sessionMinutes(options.minutes,
                                      (stratum + choices.uniform()) / static_cast<double>(std::max<std::uint64_t>(logs, 1)));
        if (isLong) {
            // The first archive log gets 100,000, the second 200,000 and so on; the default 5000
            // logs bring five of them, up to 500,000.
            plan.entries = 100000 * (i - logs + 1);
            plan.entriesCountComments = false;
        }
        const std::uint64_t sessionSeed = choices.next();
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        writer::LogSink out(file);
        out.header(day, month, 2026, startTicks, "Typtra Logger 2.1");
        if (!options.empty) {
            writer::writeSession(out, words, who, sessionSeed, plan);
        }
        // The sink must finish before the file under it is closed. Both results are kept, and the
        // file is closed even if the writing failed.
        const bool written = out.finish();
        if (std::fclose(file) != 0 || !written) {
            return false;
        }
        ++counts.logs;
        counts.keystrokes += out.keystrokes;
        // Taken after fclose, when buffered bytes have gone to the file.
        counts.bytes += std::filesystem::file_size(path, error);
    }
    return true;
}

constexpr const char* usage =
    "usage: typvue_makelog DIR\n"
    "       typvue_makelog --entries N FILE [--keystrokes-only] [--profile P] [--seed S] [--words W]\n"
    "       typvue_makelog --study DIR [--logs N] [--seed S] [--minutes LOW-HIGH] [--empty] [--words W]\n"
    "       typvue_makelog --help\n";

void printHelp() {
    // This text is a printf format with three %s, filled in order by the usage, the path of the
    // system's word list and the source of the list in use on this machine. A percent sign added
    // to the prose has to be doubled.
    std::printf(
        "%s\n"
        "Writes Typtra keystroke logs for the tests, the benchmarks and the examples.\n"
        "\n"
        "  DIR                 the example, DIR/day1.log, and the report typvue must print for\n"
        "                      it, DIR/day1.report\n"
        "  --entries N FILE    one log of N entries (keystrokes and comments), of the profile:\n"
        "      writer          (the default) one writer's session from the writer model: prose\n"
        "                      typed with typos put right, long pauses mostly at sentences and\n"
        "                      before revisions, trips back into the text to delete and insert,\n"
        "                      a few operator notes\n"
        "      steady          steady typing of a few words, 2 to 7 ticks apart, a slip taken\n"
        "                      back with one Backspace now and then, a comment every 150 to 250\n"
        "                      entries\n"
        "      editing         every keystroke edits or moves inside the text: lines typed, then\n"
        "                      each moving key with a letter typed, Backspace and Delete\n"
        "      edited          random keystrokes drawn from --seed: a fifth arrows (Left,\n"
        "                      Right, Up, Down), a tenth Backspace, the rest letters a to z,\n"
        "                      Space (a sixth of the rest) and Enter (one in 42 of the rest),\n"
        "                      2 to 7 ticks apart with a longer pause now and then; no comments\n"
        "      pathological    FILE is a folder: ten logs of N keystrokes each that would make\n"
        "                      a naive text model or revision hang (left, jumps, updown, words,\n"
        "                      boundary, blankword, longlines, endbs, leftdel, holdbs)\n"
        "    --keystrokes-only no comments\n"
        "  --study DIR         a study of writer-model sessions in nested folders, --logs N of\n"
        "                      them (default 5000), each a writer of the study's own mix, some\n"
        "                      named in DOS's upper case, and for each thousand one archive log\n"
        "                      of 100,000 keystrokes or more; typing time 1.4 to 70 minutes as in\n"
        "                      public studies, or evenly over --minutes LOW-HIGH; --empty: the\n"
        "                      logs' headers alone\n"
        "  --seed S            the writer's, the edited log's and the study's choices (default\n"
        "                      1): the same seed and word list give the same bytes\n"
        "  --words W           the word list: a file of one word a line, or 'built-in'. Default:\n"
        "                      %s if it can be read (Debian's wamerican),\n"
        "                      else the built-in list; here: %s\n",
        usage, writer::systemWordsPath, writer::defaultWords().source.c_str());
}

} // namespace

// Exits with 0 when all was written, 1 when a file could not be read or written, and 2 for a
// command line that does not fit the usage.
int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        printHelp();
        return 0;
    }
    const auto usageError = [](const char* why, const char* what) {
        std::fprintf(stderr, "makelog: %s%s\n%s", why, what, usage);
        return 2;
    };
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    if (mode == "--study" || mode == "--entries") {
        const bool study = mode == "--study";
        // The index of the first option: DIR is argv[2] in a study, while N and FILE take argv[2]
        // and argv[3] otherwise.
        const int first = study ? 3 : 4;
        // An option in the file's place would name the file: the options stand where usage says.
        if (argc < first || argv[first - 1][0] == '-') {
            return usageError("missing ", study ? "DIR" : "N FILE");
        }
        StudyOptions options;
        std::string profile = "writer";
        std::string wordsFrom;
        bool keystrokesOnly = false;
        for (int i = first; i < argc; ++i) {
            const std::string_view option = argv[i];
            // An option that needs a value but stands last matches no branch below and is turned
            // down as unknown, so argv is not read past its end.
            const bool hasValue = i + 1 < argc;
            if (study && option == "--empty") {
                options.empty = true;
            } else if (!study && option == "--keystrokes-only") {
                keystrokesOnly = true;
            } else if (option == "--seed" && hasValue) {
                // The value is consumed by moving i on. Text that does not start with a number
                // reads as 0.
                options.seed = std::strtoull(argv[++i], nullptr, 10);
            } else if (option == "--words" && hasValue) {
                wordsFrom = argv[++i];
            } else if (study && option == "--logs" && hasValue) {
                options.logs = std::strtoull(argv[++i], nullptr, 10);
            } else if (study && option == "--minutes" && hasValue) {
                const std::string range = argv[++i];
                const std::size_t dash = range.find('-');
                options.minutes.low = std::strtod(range.substr(0, dash).c_str(), nullptr);
                options.minutes.high =
                    dash == std::string::npos ? 0 : std::strtod(range.substr(dash + 1).c_str(), nullptr);
                // Written as a negated test so that a NaN fails it too. "20" alone leaves high at
                // 0 and is refused, as is "30-10"; "20-20" is accepted and gives sessions of one
                // length.
                if (!(options.minutes.low > 0 && options.minutes.high >= options.minutes.low)) {
                    return usageError("--minutes takes LOW-HIGH, not ", range.c_str());
                }
            } else if (!study && option == "--profile" && hasValue) {
                profile = argv[++i];
                // Checked before any file is opened, so a misspelt profile does not empty an
                // existing log.
                if (profile != "writer" && profile != "steady" && profile != "editing" &&
                    profile != "edited" && profile != "pathological") {
                    return usageError("unknown profile ", profile.c_str());
                }
            } else {
                return usageError("unknown option ", argv[i]);
            }
        }
        writer::WordList words;
        if (wordsFrom.empty()) {
            words = writer::defaultWords();
        } else if (wordsFrom == "built-in") {
            // The word is taken as a name for the list inside the program; a file called that has
            // to be given with its folder, such as ./built-in.
            words = writer::builtinWords();
        } else if (!writer::loadWords(wordsFrom, words)) {
            std::fprintf(stderr, "makelog: cannot read the word list %s\n", wordsFrom.c_str());
            return 1;
        }
        if (study) {
            StudyCounts counts;
            if (!writeStudy(argv[2], options, words, counts)) {
                std::fprintf(stderr, "makelog: cannot write the study into %s\n", argv[2]);
                return 1;
            }
            std::printf("%llu logs: %llu keystrokes, %llu bytes; words: %s\n",
                        static_cast<unsigned long long>(counts.logs),
                        static_cast<unsigned long long>(counts.keystrokes),
                        static_cast<unsigned long long>(counts.bytes), words.source.c_str());
            return 0;
        }
        const std::uint64_t entries = std::strtoull(argv[2], nullptr, 10);
        const char* path = argv[3];
        if (profile == "pathological") {
            std::error_code error;
            // A folder that cannot be made shows up when writePathological opens its first log in
            // it.
            std::filesystem::create_directories(path, error);
            if (!stress::writePathological(entries, path)) {
                std::fprintf(stderr, "makelog: cannot write into %s\n", path);
                return 1;
            }
            std::printf("10 logs of %llu keystrokes\n", static_cast<unsigned long long>(entries));
            return 0;
        }
        bool written = false;
        std::uint64_t keystrokes = 0;
        std::uint64_t comments = 0;
        if (profile == "steady") {
            // Has to be set before writeTypingLog, which reads it through typingSession.
            withComments = !keystrokesOnly;
            written = writeTypingLog(entries, path);
            keystrokes = entriesWritten - commentsWritten;
            comments = commentsWritten;
        } else {
            std::FILE* file = std::fopen(path, "wb");
            if (file != nullptr) {
                // The writer profile alone writes through this sink; writeEditing and writeEdited
                // each put one of their own on the same file.
                writer::LogSink out(file);
                if (profile == "editing") {
                    written = stress::writeEditing(entries, file);
                    // These shapes hold no comments, so each entry is a keystroke.
                    keystrokes = entries;
                } else if (profile == "edited") {
                    written = stress::writeEdited(entries, options.seed, file);
                    keystrokes = entries;
                } else {
                    LogHeader header;
                    out.header(header.day, header.month, header.year, header.startTicks,
                                header.creator);
                    writer::Random choices(options.seed);
                    // The writer is drawn before the session's seed, both from the same generator;
                    // swapping the two would give another log for the same seed.
                    const writer::Writer who = writer::drawWriter(choices);
                    writer::SessionPlan plan;
                    plan.entries = entries;
                    plan.comments = !keystrokesOnly;
                    plan.startTicks = header.startTicks;
                    writer::writeSession(out, words, who, choices.next(), plan);
                    written = out.finish();
                    keystrokes = out.keystrokes;
                    comments = out.comments;
                }
                // Closes the file first, whatever the profile returned, and then needs both to
                // have succeeded.
                written = std::fclose(file) == 0 && written;
            }
        }
        if (!written) {
            std::fprintf(stderr, "makelog: cannot write %s\n", path);
            return 1;
        }
        std::printf("%llu entries: %llu keystrokes, %llu comments",
                    static_cast<unsigned long long>(keystrokes) + comments,
                    static_cast<unsigned long long>(keystrokes),
                    static_cast<unsigned long long>(comments));
        // The word list is named just for the profile that types from it. The other format takes
        // no argument, and printf ignores the spare one.
        std::printf(profile == "writer" ? "; words: %s\n" : "\n", words.source.c_str());
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    buildExample();
    const std::string dir = argv[1];
    // The folder has to exist already, as this mode does not create it. If the log cannot be
    // written, the report is not tried.
    if (!writeFile(dir + "/day1.log", logBytes) || !writeFile(dir + "/day1.report", report)) {
        std::fprintf(stderr, "makelog: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

