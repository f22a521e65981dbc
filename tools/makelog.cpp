// Writes a realistic keystroke log and, next to it, the exact report that typvue must print
// for it. The report is built here from this file's own key list and exact integer time
// arithmetic, not from typvue's code, so comparing the two checks the program.
//
//   typvue_makelog DIR                  writes DIR/day1.log and DIR/day1.report
//   typvue_makelog --entries N FILE [--keystrokes-only]
//                                       writes a log of N entries of steady typing, about
//                                       one comment in two hundred entries (no report)
//   typvue_makelog --study DIR [--logs N] [--seed S] [--empty]
//                                       writes a study of N logs (default 5000) in nested
//                                       folders: 200 to 20,000 keystrokes each, a typist's
//                                       own pause habit each, some named in DOS's upper case,
//                                       and one log in a thousand far longer; --empty writes
//                                       N logs of a header alone. The same seed (default 1)
//                                       gives the same bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

std::string logBytes;
std::string report;
std::uint32_t ticks = 0;
std::uint32_t lcgState = 12345;

// For long logs: no report, the log streamed to `sink`, and no entry past `entryLimit`.
bool buildingReport = true;
std::FILE* sink = nullptr;
std::uint64_t entryLimit = UINT64_MAX;
std::uint64_t entriesWritten = 0;
std::uint64_t commentsWritten = 0;
bool withComments = true;
// A study's logs are sized in keystrokes, their comments coming on top.
bool limitCountsComments = true;
// The extra ticks of a typist's occasional long pause.
std::uint32_t longPauseTicks = 30;

std::uint64_t limitedEntries() {
    return limitCountsComments ? entriesWritten : entriesWritten - commentsWritten;
}

bool takeEntry() {
    if (limitedEntries() == entryLimit) {
        return false;
    }
    ++entriesWritten;
    if (sink != nullptr && logBytes.size() >= (1u << 20)) {
        std::fwrite(logBytes.data(), 1, logBytes.size(), sink);
        logBytes.clear();
    }
    return true;
}

std::uint32_t nextRandom(std::uint32_t range) {
    lcgState = lcgState * 1103515245u + 12345u;
    return (lcgState >> 16 & 0x7FFF) % range;
}

void put16(std::uint32_t v) {
    logBytes += static_cast<char>(v & 0xFF);
    logBytes += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
}

// Exact: hundredths since midnight = floor(ticks * 100 / 18.20648193).
std::string timeText(std::uint32_t count) {
    const std::uint64_t hundredths =
        static_cast<std::uint64_t>(count) * 10000000000ULL / 1820648193ULL;
    const std::uint64_t s = hundredths / 100;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(s / 3600),
                  static_cast<unsigned>(s % 3600 / 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(hundredths % 100));
    return text;
}

// Typing rhythm: two to seven ticks between keys, now and then a longer pause.
void advance() {
    const std::uint32_t r = nextRandom(138);
    ticks += 2 + r % 6 + (r % 23 == 0 ? longPauseTicks : 0);
}

void key(std::uint16_t keyWord, std::string_view name, std::uint8_t shiftFlags = 0) {
    if (!takeEntry()) {
        return;
    }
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

    std::string line(77, ' ');
    line.replace(3, name.size(), name);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", keyWord >> 8);
    line.replace(36, 3, hex);
    std::snprintf(hex, sizeof hex, "%02Xh", keyWord & 0xFF);
    line.replace(52, 3, hex);
    line.replace(66, 11, timeText(ticks));
    report += line + "\r\n";
}

void comment(std::string_view text) {
    if (!takeEntry()) {
        return;
    }
    ++commentsWritten;
    ticks += 200;
    put32(ticks);
    put16(0x0100);
    put16(static_cast<std::uint32_t>(text.size()));
    logBytes += std::string(6, '\0');
    logBytes += text;
    if (!buildingReport) {
        return;
    }
    report += "\r\n   Comment:  ";
    report += text;
    report += "\r\n\r\n";
}

// US layout: the characters of scan codes 02-0D, 10-1B, 1E-29 and 2B-35, plain and shifted.
struct KeyRow {
    std::uint8_t firstScan;
    std::string_view plain;
    std::string_view shifted;
};
constexpr KeyRow keyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

void type(std::string_view text) {
    for (const char c : text) {
        if (c == ' ') {
            key(0x3920, "Space");
            continue;
        }
        bool found = false;
        for (const KeyRow& row : keyRows) {
            for (const bool shift : {false, true}) {
                const std::size_t at = (shift ? row.shifted : row.plain).find(c);
                if (at == std::string_view::npos) {
                    continue;
                }
                const auto scan = static_cast<std::uint16_t>(row.firstScan + at);
                key(static_cast<std::uint16_t>(scan << 8 | static_cast<unsigned char>(c)),
                    std::string_view(&c, 1), shift ? 0x02 : 0x00);
                found = true;
            }
        }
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

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void buildExample() {
    const std::string_view creator = "M. Okafor, Typtra Logger 2.1";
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
    report += " on 11/14/1996 at " + timeText(startTicks) + "\r\n\r\n\r\n";
    report += "   Keystroke                     Scan Code      ASCII Value       Time       \r\n";
    report +=
        "   ---------                     ---------      -----------       -----------\r\n\r\n";
    ticks = startTicks + 90;

    comment("Session 14: quarterly note to the regional office");
    key(0x2100, "Alt F", 0x08);
    key(0x3100, "Alt N", 0x08);
    type("Dear Mr. Ohlsen,");
    enter();
    enter();
    type("Thank you for your letter of March 3rd. The figures you asked for ");
    type("are below; I hvae");
    backspace(3);
    type("ave checked them twice:");
    enter();
    key(0x0F09, "Tab");
    type("Units sold (Q1): 1,284 @ $12.50 -- about 16% above plan.");
    enter();
    key(0x0F09, "Tab");
    type("Returns: 37 <see note #2>");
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
    key(0x2C1A, "Ctrl Z", 0x04);
    key(0x1C0D, "Enter");
    key(0x3B00, "F1");
    key(0x011B, "Esc");
    key(0x5400, "Shift F1", 0x02);
    key(0x8600, "F12");
    key(0xE02F, "Unknown"); // keypad slash: not a key the report names
    key(0xE00D, "Enter (number keypad)");
    key(0x4E2B, "Gray +");
    key(0x372A, "Gray *");
    key(0x1F13, "Ctrl S", 0x04);
    key(0x2D00, "Alt X", 0x08);
    comment("End of session");
}

// Sentences of common words, with the slips and moves of real typing: a wrong letter taken
// back with Backspace, a cursor key now and then, Enter at the end of a line.
void typingSession() {
    constexpr std::array<std::string_view, 24> words = {
        "the",   "report", "of",  "and",    "keystroke", "to",    "a",       "log",
        "in",    "for",    "is",  "on",     "that",      "with",  "figures", "office",
        "March", "total",  "3rd", "$12.50", "(see",      "note)", "it's",    "100%"};
    std::size_t column = 0;
    bool sentenceStart = true;
    std::uint64_t nextComment = 200;
    while (limitedEntries() < entryLimit) {
        if (withComments && entriesWritten >= nextComment) {
            comment("checkpoint: autosave");
            nextComment += 150 + nextRandom(100);
        }
        std::string word(words[nextRandom(words.size())]);
        if (sentenceStart && word[0] >= 'a' && word[0] <= 'z') {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        if (nextRandom(30) == 0) {
            type("q");
            backspace(1);
        }
        type(word);
        sentenceStart = nextRandom(9) == 0;
        type(sentenceStart ? ". " : nextRandom(12) == 0 ? ", " : " ");
        column += word.size() + 1;
        if (nextRandom(80) == 0) {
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
    const bool ok = std::fwrite(logBytes.data(), 1, logBytes.size(), sink) == logBytes.size();
    return std::fclose(sink) == 0 && ok;
}

// The study's own choices (sizes, names, each log's seed) come from this generator, apart
// from the typing's, so that one log's length never shifts the next one's keys.
std::uint64_t studyState = 1;
std::uint64_t studyRandom(std::uint64_t range) {
    std::uint64_t z = studyState += 0x9E3779B97F4A7C15ULL; // splitmix64
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ z >> 27) * 0x94D049BB133111EBULL;
    return (z ^ z >> 31) % range;
}

struct StudyCounts {
    std::uint64_t logs = 0;
    std::uint64_t keystrokes = 0;
    std::uint64_t bytes = 0;
};

// Ten schools of ten classes of fifty writers; a writer's drafts one folder further down.
std::filesystem::path studyLogPath(const std::filesystem::path& dir, std::uint64_t index) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "school-%02u/class-%02u",
                  static_cast<unsigned>(index / 500 % 100), static_cast<unsigned>(index / 50 % 10));
    std::filesystem::path path = dir / folder;
    if (index % 25 == 7) {
        path /= "drafts";
    }
    char name[32];
    // Every eighth log comes from a DOS machine: its name in upper case.
    std::snprintf(name, sizeof name, index % 8 == 3 ? "W%05u.LOG" : "w%05u.log",
                  static_cast<unsigned>(index));
    return path / name;
}

bool writeStudy(const std::filesystem::path& dir, std::uint64_t logs, std::uint64_t seed,
                bool empty, StudyCounts& counts) {
    studyState = seed;
    limitCountsComments = false;
    const std::uint64_t longLogs = empty ? 0 : logs / 1000;
    std::error_code error;
    for (std::uint64_t i = 0; i < logs + longLogs; ++i) {
        const bool isLong = i >= logs;
        const std::filesystem::path path =
            isLong ? dir / "archive" / ("long-" + std::to_string(i - logs + 1) + ".log")
                   : studyLogPath(dir, i);
        std::filesystem::create_directories(path.parent_path(), error);
        LogHeader header;
        header.day = static_cast<std::uint16_t>(1 + studyRandom(28));
        header.month = static_cast<std::uint16_t>(9 + studyRandom(4));
        constexpr std::uint64_t hourTicks = 65543;
        // Sessions begin in school hours, 8 a.m. to 4 p.m.
        header.startTicks = static_cast<std::uint32_t>(8 * hourTicks + studyRandom(8 * hourTicks));
        header.creator = "Typtra Logger 2.1";
        const std::uint64_t keystrokes = empty    ? 0
                                         : isLong ? 100000 * (i - logs + 1)
                                                  : 200 + studyRandom(19801);
        lcgState = static_cast<std::uint32_t>(studyRandom(UINT32_MAX));
        longPauseTicks = static_cast<std::uint32_t>(20 + studyRandom(41));
        if (empty) {
            logBytes.clear();
            putHeader(header);
            if (!writeFile(path.string(), logBytes)) {
                return false;
            }
        } else if (!writeTypingLog(keystrokes, path.string().c_str(), header)) {
            return false;
        }
        ++counts.logs;
        counts.keystrokes += keystrokes;
        counts.bytes += std::filesystem::file_size(path, error);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string_view(argv[1]) == "--study") {
        std::uint64_t logs = 5000;
        std::uint64_t seed = 1;
        bool empty = false;
        for (int i = 3; i < argc; ++i) {
            const std::string_view option = argv[i];
            if (option == "--empty") {
                empty = true;
            } else if ((option == "--logs" || option == "--seed") && i + 1 < argc) {
                (option == "--logs" ? logs : seed) = std::strtoull(argv[++i], nullptr, 10);
            } else {
                std::fprintf(stderr, "makelog: unknown study option %s\n", argv[i]);
                return 2;
            }
        }
        StudyCounts counts;
        if (!writeStudy(argv[2], logs, seed, empty, counts)) {
            std::fprintf(stderr, "makelog: cannot write the study into %s\n", argv[2]);
            return 1;
        }
        std::printf("%llu logs: %llu keystrokes, %llu bytes\n",
                    static_cast<unsigned long long>(counts.logs),
                    static_cast<unsigned long long>(counts.keystrokes),
                    static_cast<unsigned long long>(counts.bytes));
        return 0;
    }
    // An option in the file's place would name the file: the options stand where usage says.
    if ((argc == 4 || (argc == 5 && std::string_view(argv[4]) == "--keystrokes-only")) &&
        std::string_view(argv[1]) == "--entries" && argv[3][0] != '-') {
        withComments = argc == 4;
        const std::uint64_t entries = std::strtoull(argv[2], nullptr, 10);
        if (!writeTypingLog(entries, argv[3])) {
            std::fprintf(stderr, "makelog: cannot write %s\n", argv[3]);
            return 1;
        }
        std::printf("%llu entries: %llu keystrokes, %llu comments\n",
                    static_cast<unsigned long long>(entriesWritten),
                    static_cast<unsigned long long>(entriesWritten - commentsWritten),
                    static_cast<unsigned long long>(commentsWritten));
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: typvue_makelog DIR\n"
                             "       typvue_makelog --entries N FILE [--keystrokes-only]\n"
                             "       typvue_makelog --study DIR [--logs N] [--seed S] [--empty]\n");
        return 2;
    }
    buildExample();
    const std::string dir = argv[1];
    if (!writeFile(dir + "/day1.log", logBytes) || !writeFile(dir + "/day1.report", report)) {
        std::fprintf(stderr, "makelog: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
