// libFuzzer harness: every input is a log, reported through the program's own reader, header
// section and entry listing. Input and report live in memory files, so the reader and the
// console work on real descriptors exactly as in a run.
#include "expected_report.h"
#include "log_bytes.h"
#include "plain_text.h"
#include "text_model_edits.h"
#include "log/log_reader.h"
#include "platform/platform_io.h"
#include "session/session_analysis.h"
#include "stats/stats_run.h"
#include "session/process_graph.h"
#include "writers/stats_writers.h"
#include "writers/svg_writer.h"
#include "report/console.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "report/run_frame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

void rewind(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
        if (length == 0 || i + length > text.size() || (length == 2 && lead < 0xC2)) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// What must hold of any session's figures.
void checkAnalysis(const typvue::SessionAnalysis& a) {
    const typvue::SessionFigures f = typvue::sessionFigures(a);
    std::uint64_t classes = 0;
    for (const std::uint64_t count : a.classCounts) {
        classes += count;
    }
    const bool sound =
        classes == a.keystrokes && a.text.length == a.classCounts[0] - a.removedCharacters &&
        typvue::unknownKeystrokes(a) <= a.keystrokes && a.pauses + a.intervals + (a.keystrokes > 0 ? 1 : 0) == a.keystrokes &&
        (!f.medianIntervalSeconds || (*f.medianIntervalSeconds <= *f.p90IntervalSeconds &&
                                      *f.p90IntervalSeconds < a.pauseThresholdSeconds)) &&
        a.longestBurst <= a.keystrokes && f.activeSeconds <= f.typingSeconds &&
        a.text.cursor <= a.text.length;
    if (!sound) {
        std::fprintf(stderr, "the session's figures contradict each other\n");
        std::abort();
    }
}

// The input as an edit script on a text of a few chunks: the chunked model must end exactly as
// the plain-string reference does.
void checkTextModel(const std::uint8_t* data, std::size_t size) {
    typvue::TextModel text;
    support::PlainText plain;
    for (std::size_t i = 0; i < typvue::chunkCapacity + 100; ++i) {
        const char c = "ab c\nd\te"[i % 9];
        support::applyEdit(text, support::Edit::insert, c);
        support::apply(plain, support::Edit::insert, c);
    }
    for (std::size_t i = 0; i < size; ++i) {
        // Low bits pick the edit, high bits the character; inserts come twice as often.
        const unsigned pick = data[i] % (support::editCount + 3);
        const auto edit = pick >= support::editCount ? support::Edit::insert : static_cast<support::Edit>(pick);
        const char c = " \n\tab"[data[i] >> 5 & 3];
        support::applyEdit(text, edit, c);
        support::apply(plain, edit, c);
        // The tree is walked whole, so only now and then: a wrong count stays wrong.
        const bool treeChecked = i % 32 == 31 || i + 1 == size;
        if (text.cursor != plain.cursor || text.length != plain.text.size() ||
            (treeChecked && !support::treeIsSound(text))) {
            std::fprintf(stderr, "text model and reference part at edit %zu\n", i);
            std::abort();
        }
    }
    if (typvue::textUtf8(text) != plain.text) {
        std::fprintf(stderr, "text model and reference end with different texts\n");
        std::abort();
    }
}

} // namespace

// The run frame's own paths, once, so every fuzzing run also covers them: no argument, a log
// that cannot be opened, a directory, a log reported to a console whose writes fail, to the
// log itself and to a pipe without a reader, and a log whose read fails.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int logFd = memoryFile("initial-log");
    constexpr std::string_view log("\x07\x00\x03\x00\xCB\x07\x00\x00\x40\x42\x0F\x00\x00\x00", 14);
    if (write(logFd, log.data(), log.size()) != static_cast<ssize_t>(log.size())) {
        std::abort();
    }
    const std::string logPath = "/proc/self/fd/" + std::to_string(logFd);
    const char* usage[] = {"typvue"};
    const char* missing[] = {"typvue", "/nonexistent/typvue-fuzz.log", "ignored"};
    const char* directory[] = {"typvue", "/"};
    const char* readable[] = {"typvue", logPath.c_str()};
    typvue::Console failing{.outFd = -1, .errFd = -1};
    typvue::runReport(1, usage, failing);
    typvue::runReport(3, missing, failing);
    typvue::runReport(2, directory, failing);
    if (typvue::runReport(2, readable, failing) != typvue::exitFailed) {
        std::abort();
    }
    typvue::Console intoItself{.outFd = logFd, .errFd = -1};
    if (typvue::runReport(2, readable, intoItself) != typvue::exitFailed) {
        std::abort();
    }
    // SIGPIPE stays ignored in this process, so a dead pipe answers with an error.
    signal(SIGPIPE, SIG_IGN);
    typvue::setUpConsole();
    int deadPipe[2];
    if (pipe(deadPipe) != 0) {
        std::abort();
    }
    close(deadPipe[0]);
    typvue::Console closed{.outFd = deadPipe[1], .errFd = -1};
    if (typvue::runReport(2, readable, closed) != typvue::exitFailed || !closed.outClosed) {
        std::abort();
    }
    close(deadPipe[1]);
    // An empty non-blocking pipe fails its first read. (Opened by a path, a pipe would block.)
    int emptyPipe[2];
    if (pipe(emptyPipe) != 0 || fcntl(emptyPipe[0], F_SETFL, O_NONBLOCK) != 0) {
        std::abort();
    }
    static typvue::LogReader unreadable;
    unreadable.fd = emptyPipe[0];
    typvue::Console quiet{.outFd = -1, .errFd = -1};
    typvue::writeHeaderSection(unreadable, quiet);
    typvue::writeEntryListing(unreadable, quiet);
    if (!unreadable.failed || unreadable.bytesConsumed != 0) {
        std::abort();
    }
    close(emptyPipe[0]);
    close(emptyPipe[1]);

    // typvue-stats' command line and run, every format, into a console that takes nothing; a
    // longer log makes more output than the writer's buffer holds.
    const int longFd = memoryFile("long-log");
    const std::string longLog = support::typingLog(3000);
    if (write(longFd, longLog.data(), longLog.size()) != static_cast<ssize_t>(longLog.size())) {
        std::abort();
    }
    const std::string longPath = "/proc/self/fd/" + std::to_string(longFd);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::vector<std::vector<const char*>> statsRuns = {
        {"typvue-stats", logPath.c_str()},
        {"typvue-stats", "--json", "--pause", "0.5", logPath.c_str()},
        {"typvue-stats", "--csv", logPath.c_str()},
        {"typvue-stats", "--text", logPath.c_str()},
        {"typvue-stats", "--help"},
        {"typvue-stats", "--version"},
        {"typvue-stats", "--pause", "nan", logPath.c_str()},
        {"typvue-stats", "--json", "--csv", logPath.c_str()},
        {"typvue-stats", "/nonexistent/typvue-fuzz.log"},
        {"typvue-stats", "/"},
        {"typvue-stats", "--svg", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--svg", "-", logPath.c_str()},
        {"typvue-stats", "--svg", "-", "--text", logPath.c_str()},
        {"typvue-stats", "--svg", "/dev/null", "--text", logPath.c_str()},
        {"typvue-stats", "--svg", "/nonexistent/typvue-fuzz.svg", logPath.c_str()},
        {"typvue-stats", "--csv", longPath.c_str()},
    };
    for (const auto& args : statsRuns) {
        typvue::runStats(static_cast<int>(args.size()), args.data(), devNull, devNull);
    }
    const char* failingOutput[] = {"typvue-stats", logPath.c_str()};
    if (typvue::runStats(2, failingOutput, -1, devNull) != 1) {
        std::abort();
    }
    close(devNull);
    close(longFd);
    close(logFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int logFd = memoryFile("log");
    static const int reportFd = memoryFile("report");
    rewind(logFd);
    rewind(reportFd);
    if (size > 0 && write(logFd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    lseek(logFd, 0, SEEK_SET);

    static typvue::LogReader reader;
    reader = typvue::LogReader{.fd = logFd};
    typvue::Console console{.outFd = reportFd, .errFd = -1};
    typvue::writeHeaderSection(reader, console);
    typvue::writeEntryListing(reader, console);
    if (reader.bytesConsumed != size || reader.failed || console.outFailed) {
        std::fprintf(stderr, "consumed %llu of %zu bytes, output failed: %d\n",
                     static_cast<unsigned long long>(reader.bytesConsumed), size,
                     console.outFailed);
        std::abort();
    }

    // Map the report rather than copy it: the fuzzer's malloc limit covers this process.
    const off_t reportSize = lseek(reportFd, 0, SEEK_END);
    void* report =
        mmap(nullptr, static_cast<std::size_t>(reportSize), PROT_READ, MAP_PRIVATE, reportFd, 0);
    if (report == MAP_FAILED) {
        std::abort();
    }
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    const std::string problem =
        support::checkBody(log, std::string_view(static_cast<const char*>(report),
                                                      static_cast<std::size_t>(reportSize)));
    munmap(report, static_cast<std::size_t>(reportSize));
    if (!problem.empty()) {
        std::fprintf(stderr, "report does not fit the log: %s\n", problem.c_str());
        std::abort();
    }
    // Read in blocks, as typvue-stats does, the log must give the very same entries.
    std::size_t fieldEntries = 0;
    std::string fieldTexts;
    lseek(logFd, 0, SEEK_SET);
    reader = typvue::LogReader{.fd = logFd};
    typvue::LogHeader header;
    typvue::LogEntry entry;
    typvue::readHeader(reader, header);
    fieldTexts.assign(header.creatorText);
    while (typvue::readEntry(reader, entry) > 0) {
        ++fieldEntries;
        fieldTexts.append(entry.commentText);
    }
    static std::array<char, 4096> block;
    lseek(logFd, 0, SEEK_SET);
    reader = typvue::LogReader{.fd = logFd, .block = std::span<char>(block).first(1 + size % block.size())};
    typvue::readHeader(reader, header);
    std::string blockTexts(header.creatorText);
    std::size_t blockEntries = 0;
    auto analysis = std::make_unique<typvue::SessionAnalysis>();
    analysis->pauseThresholdSeconds = 0.1 + static_cast<double>(size % 40) / 10.0;
    typvue::startAnalysis(*analysis, header);
    auto graph = std::make_unique<typvue::ProcessGraph>();
    auto csv = std::make_unique<typvue::OutputBuffer>();
    csv->fd = reportFd;
    rewind(reportFd);
    typvue::EntryEffect effect;
    while (typvue::readEntry(reader, entry) > 0) {
        ++blockEntries;
        blockTexts.append(entry.commentText);
        typvue::analyzeEntry(*analysis, entry, effect);
        typvue::addToGraph(*graph, *analysis, entry, effect);
        typvue::writeCsvRow(*csv, blockEntries, entry, effect, *analysis);
    }
    if (blockEntries != fieldEntries || blockTexts != fieldTexts || reader.bytesConsumed != size) {
        std::fprintf(stderr, "block reading differs: %zu entries against %zu\n", blockEntries,
                     fieldEntries);
        std::abort();
    }
    checkAnalysis(*analysis);
    // Every output is UTF-8, whatever bytes the log's texts hold; the graph, which follows the
    // CSV rows here, holds no byte that XML forbids and stays small.
    typvue::flush(*csv);
    const off_t csvSize = lseek(reportFd, 0, SEEK_END);
    typvue::finishGraph(*graph, *analysis);
    typvue::writeProcessGraph(*csv, *analysis, *graph);
    typvue::writeJson(*csv, *analysis);
    typvue::flush(*csv);
    const off_t outputSize = lseek(reportFd, 0, SEEK_END);
    void* output =
        mmap(nullptr, static_cast<std::size_t>(outputSize), PROT_READ, MAP_PRIVATE, reportFd, 0);
    if (output == MAP_FAILED || csv->failed) {
        std::abort();
    }
    const std::string_view all(static_cast<const char*>(output), static_cast<std::size_t>(outputSize));
    const std::size_t svgStart = static_cast<std::size_t>(csvSize);
    const std::size_t svgEnd = all.find("</svg>\n", svgStart) + 7;
    const std::string_view svg = all.substr(svgStart, svgEnd - svgStart);
    const bool xmlSafe = std::none_of(svg.begin(), svg.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\n';
    });
    if (!isUtf8(all) || !xmlSafe || svg.size() > 200 * 1024 || svg.rfind("<?xml", 0) != 0) {
        std::fprintf(stderr, "typvue-stats output is not valid UTF-8, or the graph not XML\n");
        std::abort();
    }
    munmap(output, static_cast<std::size_t>(outputSize));
    checkTextModel(data, size);
    return 0;
}
