// Fuzz target of typvue-stats: every input is a log, analysed entry by entry into the figures
// and the process graph, and written as the graph and as one of the CSV, the JSON, the summary
// and the text alone. The figures must agree with each other and every output must be what its
// format allows: UTF-8, JSON that parses, CSV rows of one width, a graph that XML takes and
// that stays within its bound however long the log's texts, and an HTML page in which no log
// byte becomes markup.
#include "fuzz_common.h"

#include "log/log_reader.h"
#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "session/process_graph.h"
#include "session/session_analysis.h"
#include "snotation_check.h"
#include "stats/output_registry.h"
#include "stats/stats_pipeline.h"
#include "stats/stats_run.h"
#include "stats/study_run.h"
#include "writers/html_page.h"
#include "writers/output_buffer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using fuzzing::fail;

namespace {

// However many entries and however long their texts, the graph stays within this.
constexpr std::size_t svgBytesAtMost = std::size_t{200} * 1024;
constexpr std::size_t csvFields = 17;

// The one format a run writes besides the graph and the page, as typvue-stats writes one:
// a row of the output registry that writes one log to standard output, and for --table its
// table.
struct Format {
    const typvue::OutputRow* row = nullptr;
    typvue::TableKind table = typvue::TableKind::entries;
    [[nodiscard]] bool is(std::string_view flag) const { return row->flag == flag; }
    [[nodiscard]] bool entryTable() const {
        return is("--csv") || (is("--table") && table == typvue::TableKind::entries);
    }
};

const std::vector<Format>& formats() {
    static const std::vector<Format> all = [] {
        std::vector<Format> found;
        for (const typvue::OutputRow& row : typvue::outputRows()) {
            if (row.make == nullptr || row.toFile) {
                continue;
            }
            if (row.argument.empty()) {
                found.push_back({.row = &row});
                continue;
            }
            for (const std::string_view name : typvue::tableNames) {
                found.push_back({.row = &row, .table = *typvue::tableNamed(name)});
            }
        }
        return found;
    }();
    return all;
}

// All one input's state, kept from input to input and brought back to a fresh one: allocating
// the analysis' tables anew for every input, as a run does once, costs more under the
// sanitizers than the work on the entries, for each large allocation is mapped and faulted in
// afresh.
struct StatsRun {
    typvue::SessionAnalysis analysis;
    typvue::OutputBuffer output;
    Format format;
    std::uint64_t entries = 0;
    bool readFailed = false;
    bool outputFailed = false;
};

StatsRun& theRun() {
    static const auto run = std::make_unique<StatsRun>();
    return *run;
}

// Back to the fresh state once an input is done, so that what the input allocated is freed
// within its own execution: the fuzzer takes an input that frees less than it allocates for a
// leak and runs it again to look.
void resetRun(StatsRun& run) {
    static const auto fresh = std::make_unique<const StatsRun>();
    run = *fresh;
}

// Every entry's work, as typvue-stats does it: the reader's blocks, the analysis and the
// sinks the registry makes: the format's into `outFd` (a table's rows as the log is read), the
// graph's into `svgFd` and the page's into `pageFd`, each as for "-". The input's size picks
// the pause threshold and the format; a negative descriptor leaves its output out.
StatsRun& analyzeInput(const std::uint8_t* data, std::size_t size, int outFd, int svgFd, int pageFd) {
    static const int logFd = fuzzing::memoryFile("log");
    static std::array<char, 65536> block;
    static typvue::LogReader reader;
    fuzzing::fillFile(logFd, data, size);
    StatsRun& run = theRun();
    reader = typvue::LogReader{.fd = logFd, .block = block};
    run.format = formats()[size / 40 % formats().size()];
    run.output.fd = outFd;
    const typvue::SinkSetting setting{.out = &run.output,
                                      .errFd = -1,
                                      .path = "-",
                                      .table = run.format.table,
                                      .slices = static_cast<std::uint32_t>(1 + size % 13)};
    std::vector<std::unique_ptr<typvue::OutputSink>> made;
    if (outFd >= 0) {
        made.push_back(run.format.row->make(setting));
    }
    for (const auto& [flag, fd] : {std::pair{"--svg", svgFd}, std::pair{"--html", pageFd}}) {
        if (fd >= 0) {
            typvue::SinkSetting file = setting;
            file.outFd = fd;
            made.push_back(typvue::outputNamed(flag)->make(file));
        }
    }
    std::vector<typvue::OutputSink*> sinks;
    sinks.reserve(made.size());
    for (const auto& sink : made) {
        sinks.push_back(sink.get());
    }
    // Slices always, for the checks of the measures.
    const typvue::AnalysisOptions options{.pauseThresholdSeconds = 0.1 + static_cast<double>(size % 40) / 10.0,
                                          .slices = setting.slices};
    const typvue::PipelineRun piped = typvue::runPipeline(reader, options, sinks, run.analysis);
    typvue::flush(run.output);
    run.entries = piped.entries;
    run.readFailed = !piped.started || piped.slicesLost || reader.failed || reader.bytesConsumed != size;
    run.outputFailed = std::any_of(sinks.begin(), sinks.end(), [](const typvue::OutputSink* sink) { return sink->failed(); });
    return run;
}

// The log with every markup character of its texts, creator, comments and typed keys alike,
// made an 'x': its page must have exactly the markup of the log's own. The bytes are walked as
// the format lays them out.
std::string tamed(const std::uint8_t* data, std::size_t size) {
    std::string log(reinterpret_cast<const char*>(data), size);
    const auto tame = [&log](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count && i < log.size(); ++i) {
            if (std::string_view("<>&\"'").find(log[i]) != std::string_view::npos) {
                log[i] = 'x';
            }
        }
    };
    const auto le16 = [&log](std::size_t at) {
        return at + 1 < log.size() ? static_cast<std::size_t>(static_cast<unsigned char>(log[at]) |
                                                              static_cast<unsigned char>(log[at + 1]) << 8)
                                   : 0;
    };
    std::size_t at = 14 + le16(12);
    tame(14, le16(12));
    while (at + 14 <= log.size()) {
        const bool comment = le16(at + 4) == 0x0100;
        const std::size_t length = comment ? le16(at + 6) : 0;
        if (comment) {
            tame(at + 14, length);
        } else {
            tame(at + 8, 1); // the key word's ASCII byte
        }
        at += 14 + length;
    }
    return log;
}

std::size_t countOf(std::string_view text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// What must hold of any session's figures.
void checkAnalysis(const typvue::SessionAnalysis& a) {
    using typvue::KeyClass;
    const typvue::SessionFigures f = typvue::sessionFigures(a);
    std::uint64_t classes = 0;
    for (const KeyClass c : {KeyClass::text, KeyClass::backspace, KeyClass::deleteKey, KeyClass::navigation,
                             KeyClass::other}) {
        classes += a.keystrokesOf(c);
    }
    const typvue::TextModel& text = a.text();
    const bool sound =
        classes == a.keystrokes() && text.length == a.keystrokesOf(KeyClass::text) - a.removedCharacters() &&
        a.unknownKeystrokes() <= a.keystrokes() &&
        a.pauses() + a.intervals() + (a.keystrokes() > 0 ? 1 : 0) == a.keystrokes() &&
        (!f.medianIntervalSeconds || (*f.medianIntervalSeconds <= *f.p90IntervalSeconds &&
                                      *f.p90IntervalSeconds < a.pauseThresholdSeconds())) &&
        a.longestBurst() <= a.keystrokes() && f.activeSeconds <= f.typingSeconds &&
        text.cursor <= text.length && f.textCharacters == text.length;
    if (!sound) {
        fail("the session's figures contradict each other");
    }
    // The writing measures: every interval has one location, every burst one end, and the
    // slices share out the keystrokes. (The removals are the deletions' characters, checked
    // against the text's length above.)
    std::uint64_t located = 0;
    for (std::size_t i = 0; i < typvue::pauseLocationCount; ++i) {
        located += a.pauseLocation(static_cast<typvue::PauseLocation>(i)).count();
    }
    // And one place, inside that location.
    std::array<std::uint64_t, typvue::pauseLocationCount> placed{};
    for (std::size_t i = 0; i < typvue::pausePlaceCount; ++i) {
        const auto place = static_cast<typvue::PausePlace>(i);
        placed[static_cast<std::size_t>(typvue::locationOf(place))] += a.pausePlace(place).count();
    }
    for (std::size_t i = 0; i < typvue::pauseLocationCount; ++i) {
        if (placed[i] != a.pauseLocation(static_cast<typvue::PauseLocation>(i)).count()) {
            fail("a location's places do not add up to it");
        }
    }
    if (a.typedWordCount() > a.keystrokesOf(typvue::KeyClass::text) || a.keptWordCount() > text.length) {
        fail("more words than characters");
    }
    const typvue::BurstCounts& bursts = a.productionBursts();
    std::uint64_t ended = 0;
    for (const std::uint64_t count : bursts.ends) {
        ended += count;
    }
    std::uint64_t sliced = 0;
    for (const typvue::TimeSlice& slice : a.slices()) {
        sliced += slice.counts.keystrokes;
    }
    const bool measured = located == a.pauses() + a.intervals() && ended == bursts.count &&
                          sliced == a.keystrokes() && !a.slices().empty() &&
                          a.slices().back().textLength == text.length;
    if (!measured) {
        fail("the writing measures contradict each other");
    }
}

// Rows of exactly `csvFields` fields, each ended by CR LF outside quotes; one per entry after
// the heading.
void checkCsv(std::string_view csv, std::uint64_t entries) {
    std::uint64_t rows = 0;
    std::size_t fields = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            ++fields;
        } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            if (fields != csvFields) {
                fail("a CSV row has the wrong number of fields");
            }
            ++rows;
            fields = 1;
            ++i;
        }
    }
    if (quoted || fields != 1 || rows != entries + 1 || !csv.ends_with("\r\n")) {
        fail("the CSV is not one heading and a row per entry");
    }
}

// Whether any keystroke typed one of S-notation's own characters.
bool typesMarkup(const typvue::SessionAnalysis& a) {
    const auto words = a.wordsTyped();
    return std::any_of(words.begin(), words.end(), [](std::uint16_t word) {
        const typvue::KeyAction action = typvue::keyAction(word);
        return action.keyClass == typvue::KeyClass::text &&
               std::string_view("[]{}|").find(action.character) != std::string_view::npos;
    });
}

std::size_t codePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void checkSvg(std::string_view svg) {
    const bool xmlSafe = std::none_of(svg.begin(), svg.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\n';
    });
    if (svg.size() > svgBytesAtMost) {
        fail("the graph is larger than its bound");
    }
    if (!xmlSafe || !fuzzing::isUtf8(svg) || !svg.starts_with("<?xml") || !svg.ends_with("</svg>\n")) {
        fail("the graph is not a whole XML document");
    }
}

} // namespace

namespace {

// A pending file goes when a run must end at once, and when a write to it fails; either way
// the folder is left as it was.
void pendingFilesGo(const std::string& vastPath, int devNull) {
    std::string folder = "/tmp/typvue-fuzz-pending-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        return;
    }
    const auto folderEmpty = [&] {
        DIR* dir = opendir(folder.c_str());
        int entries = 0;
        for (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr; entry != nullptr; entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                ++entries;
            }
        }
        if (dir != nullptr) {
            closedir(dir);
        }
        return entries == 0;
    };
    const std::string page = folder + "/p.html";
    {
        typvue::PendingFile pending(page.c_str());
        if (pending.fd() >= 0) {
            (void)typvue::writeFully(pending.fd(), "<p>", 3);
        }
        typvue::removePendingFiles(); // as a signal's handler does
        if (!folderEmpty()) {
            fail("a pending file outlived a run ended at once");
        }
    }
    // Past the file size limit, with SIGXFSZ ignored, the page's write fails.
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    rlimit limit{};
    if (sigaction(SIGXFSZ, &ignore, &previous) == 0 && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        const rlimit small{.rlim_cur = 4096, .rlim_max = limit.rlim_max};
        const char* pageRun[] = {"typvue-stats", "--html", page.c_str(), vastPath.c_str()};
        if (setrlimit(RLIMIT_FSIZE, &small) == 0) {
            const typvue::ExitStatus status = typvue::runStats(4, pageRun, devNull, devNull);
            (void)setrlimit(RLIMIT_FSIZE, &limit);
            if (status != typvue::ExitStatus::failed || !folderEmpty()) {
                fail("a page past the file size limit did not fail, or left a file");
            }
        }
        (void)sigaction(SIGXFSZ, &previous, nullptr);
    }
    rmdir(folder.c_str());
}

} // namespace

// typvue-stats' command line and run, every format, into a console that takes nothing; a
// longer log makes more output than the writer's buffer holds.
extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::InitialLog initial = fuzzing::initialLog();
    const int logFd = initial.fd;
    const std::string_view log = initial.bytes;
    const std::string& logPath = initial.path;
    const int longFd = fuzzing::memoryFile("long-log");
    std::string longLog(log.substr(0, 12));
    longLog += std::string("\x00\x00", 2);
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // Typing "a", three ticks apart.
        const std::uint32_t ticks = 1000000 + 3 * i;
        const char entry[14] = {static_cast<char>(ticks & 0xFF), static_cast<char>(ticks >> 8 & 0xFF),
                                static_cast<char>(ticks >> 16 & 0xFF), 0, 0, 0, 0, 0, 'a', 0x1E, 0, 0, 0, 0};
        longLog.append(entry, sizeof entry);
    }
    fuzzing::fillFile(longFd, reinterpret_cast<const std::uint8_t*>(longLog.data()), longLog.size());
    const std::string longPath = "/proc/self/fd/" + std::to_string(longFd);
    // More keystrokes than the slices' record keeps in memory, so it goes through its file.
    const int vastFd = fuzzing::memoryFile("vast-log");
    std::string vastLog(longLog.substr(0, 14));
    vastLog.reserve(14 + 1'100'000 * 14);
    for (std::uint32_t i = 0; i < 1'100'000; ++i) {
        const std::uint32_t ticks = (1000000 + 2 * i + (i / 1000) * 90) % 1573040;
        const char word = i % 9 == 8 ? '\x08' : 'a';
        const char scan = i % 9 == 8 ? '\x0E' : '\x1E';
        const char entry[14] = {static_cast<char>(ticks & 0xFF), static_cast<char>(ticks >> 8 & 0xFF),
                                static_cast<char>(ticks >> 16 & 0xFF), 0, 0, 0, 0, 0, word, scan, 0, 0, 0, 0};
        vastLog.append(entry, sizeof entry);
    }
    fuzzing::fillFile(vastFd, reinterpret_cast<const std::uint8_t*>(vastLog.data()), vastLog.size());
    const std::string vastPath = "/proc/self/fd/" + std::to_string(vastFd);
    const std::string svgPath = "/tmp/typvue-fuzz-" + std::to_string(getpid()) + ".svg";
    // A small study of its own: a folder named as such is every log below it, so never a
    // folder as large as the machine's.
    std::string studyPath = "/tmp/typvue-fuzz-study-XXXXXX";
    const bool study = mkdtemp(studyPath.data()) != nullptr;
    const std::string nestedPath = studyPath + "/sub";
    const std::string emptyPath = studyPath + "/empty";
    // Names as a study writes them: UTF-8 kept, an invalid byte escaped, controls of every kind
    // (C0, C1 raw and encoded, bidi) shown, a backslash that would read as an escape escaped
    // itself, and a name longer than the summary's column.
    const std::vector<std::pair<std::string, std::string_view>> studyLogs{
        {studyPath + "/a.log", log},
        {nestedPath + "/B.LOG", longLog},
        {nestedPath + "/\xC3\xA9t\xE9.log", log},
        {nestedPath + "/\x01\x7F\x9B\xC2\x9B\xE2\x80\xAE\xF0\x9F\x98\x80\\x41\\u0041\\z.log", log},
        {nestedPath + "/\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF8\x88\xE2\x82.log", log},
        {nestedPath + "/" + std::string(100, 'n') + ".log", log}};
    // A log listed but gone by the time it is opened.
    const std::string goneLog = nestedPath + "/gone.log";
    if (study && mkdir(nestedPath.c_str(), 0700) == 0 && mkdir(emptyPath.c_str(), 0700) == 0) {
        for (const auto& [path, bytes] : studyLogs) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                (void)typvue::writeFully(fd, bytes.data(), bytes.size());
                close(fd);
            }
        }
        (void)symlink("/nonexistent/typvue-fuzz.log", goneLog.c_str());
    }
    // A link to the graph's file, made before the graph is: two outputs naming one file.
    const std::string svgLink = svgPath + ".link";
    (void)symlink(svgPath.c_str(), svgLink.c_str());
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // IDFX sessions: every event and quirk, bad XML and a cut file, alone, in a study beside a
    // Typtra log, and read as the other format.
    const std::string idfx = TYPVUE_IDFX_FIXTURES;
    const std::string editsIdfx = idfx + "/replay-edits.idfx";
    const std::string strayIdfx = idfx + "/stray-bytes.idfx";
    const std::string cutIdfx = idfx + "/cut.idfx";
    const std::string badIdfx = idfx + "/not-well-formed.idfx";
    const std::string countedIdfx = idfx + "/wire-counted.idfx";
    const std::vector<std::vector<const char*>> idfxRuns = {
        {"typvue-stats", editsIdfx.c_str()},
        {"typvue-stats", "--json", editsIdfx.c_str()},
        {"typvue-stats", "--csv", editsIdfx.c_str()},
        {"typvue-stats", "--table", "revisions", editsIdfx.c_str()},
        {"typvue-stats", "--table", "pauses", countedIdfx.c_str()},
        {"typvue-stats", "--text", editsIdfx.c_str()},
        {"typvue-stats", "--linear", editsIdfx.c_str()},
        {"typvue-stats", "--snotation", editsIdfx.c_str()},
        {"typvue-stats", "--svg", "/dev/null", editsIdfx.c_str()},
        {"typvue-stats", "--html", "/dev/null", editsIdfx.c_str()},
        {"typvue-stats", "--json", countedIdfx.c_str(), strayIdfx.c_str()},
        {"typvue-stats", "--json", cutIdfx.c_str()},
        {"typvue-stats", badIdfx.c_str()},
        {"typvue-stats", "--sessions", idfx.c_str()},
        {"typvue-stats", "--sessions", "-j", "2", idfx.c_str(), logPath.c_str()},
        {"typvue-stats", "--format", "idfx", logPath.c_str()},
        {"typvue-stats", "--format", "typtra", editsIdfx.c_str()},
        {"typvue-stats", "--format", "nonsense", logPath.c_str()},
    };
    for (const auto& args : idfxRuns) {
        typvue::runStats(static_cast<int>(args.size()), args.data(), devNull, devNull);
    }
    // Several thresholds at once: each output that depends on one, and those that take one.
    const std::vector<std::vector<const char*>> thresholdRuns = {
        {"typvue-stats", "--pause", "0.5,1,2", longPath.c_str()},
        {"typvue-stats", "--pause", "0.5,1,2", "--json", longPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--csv", longPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--table", "pauses", logPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--table", "revisions", longPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--table", "slices", longPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--linear", longPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--sessions", "-j", "2", studyPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--table", "entries", studyPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", studyPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--text", logPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--svg", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--pause", "1,2,3,4,5,6,7,8,9", logPath.c_str()},
        {"typvue-stats", "--pause", "1,,2", logPath.c_str()},
        {"typvue-stats", "--pause", "1,0.01", logPath.c_str()},
        {"typvue-stats", "--pause", "0.5,2", "--json", editsIdfx.c_str()},
    };
    for (const auto& args : thresholdRuns) {
        typvue::runStats(static_cast<int>(args.size()), args.data(), devNull, devNull);
    }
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
        {"typvue-stats", "/nonexistent/typvue-fuzz/"},
        {"typvue-stats", studyPath.c_str()},
        {"typvue-stats", "--sessions", "-j", "2", studyPath.c_str()},
        {"typvue-stats", "--table", "pauses", studyPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--json", "--until", "40", logPath.c_str(), longPath.c_str()},
        {"typvue-stats", "--svg", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--svg", "-", logPath.c_str()},
        {"typvue-stats", "--svg", "-", "--text", logPath.c_str()},
        {"typvue-stats", "--svg", "/dev/null", "--text", logPath.c_str()},
        {"typvue-stats", "--svg", "/nonexistent/typvue-fuzz.svg", logPath.c_str()},
        {"typvue-stats", "--csv", longPath.c_str()},
        {"typvue-stats", "--table", "revisions", longPath.c_str()},
        {"typvue-stats", "--table", "slices", "--slices", "7", longPath.c_str()},
        {"typvue-stats", "--table", "nonsense", logPath.c_str()},
        {"typvue-stats", "--slices", "0", logPath.c_str()},
        {"typvue-stats", "--svg", "", logPath.c_str()},
        {"typvue-stats", "--linear", longPath.c_str()},
        {"typvue-stats", "--snotation", longPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), "--json", longPath.c_str()},
        {"typvue-stats", "--svg", logPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), "--html", svgPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", "/dev/null", "--svg", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--sessions", "--svg", svgPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--table", "slices", vastPath.c_str()},
        {"typvue-stats", "--html", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--html", "-", "--json", logPath.c_str()},
        {"typvue-stats", "--html", "", logPath.c_str()},
        {"typvue-stats", "--html", logPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--html", "/nonexistent/typvue-fuzz.html", logPath.c_str()},
        {"typvue-stats", "--until", "x", logPath.c_str()},
        {"typvue-stats", "-j", "0", logPath.c_str(), logPath.c_str()},
        {"typvue-stats", "-", "-"},
        {"typvue-stats", "--text", logPath.c_str(), logPath.c_str()},
        {"typvue-stats", studyPath.c_str(), "/nonexistent/typvue-fuzz.log"},
        {"typvue-stats", emptyPath.c_str()},
        {"typvue-stats", "--bogus", logPath.c_str()},
        {"typvue-stats", "--json"},
        {"typvue-stats", "--pause", "1", "--pause", "2", logPath.c_str()},
        {"typvue-stats", "--", "-typvue-fuzz.log"},
        {"typvue-stats", "--svg", svgPath.c_str(), "--html", svgLink.c_str(), logPath.c_str()},
    };
    for (const auto& args : statsRuns) {
        typvue::runStats(static_cast<int>(args.size()), args.data(), devNull, devNull);
    }
    // A study on a terminal shows its progress; one into a full disk stops at the first failed
    // write; one whose output is one of its logs writes nothing.
    const char* studyRun[] = {"typvue-stats", "--csv", studyPath.c_str()};
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    const int screen = terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0
                           ? open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC)
                           : -1;
    if (screen >= 0) {
        typvue::runStats(3, studyRun, devNull, screen);
        close(screen);
    }
    if (terminal >= 0) {
        close(terminal);
    }
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0 && typvue::runStats(3, studyRun, full, devNull) != typvue::ExitStatus::failed) {
        fail("a study into a full disk did not fail");
    }
    const int intoLog = open(studyLogs[0].first.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (intoLog >= 0 && typvue::runStats(3, studyRun, intoLog, devNull) != typvue::ExitStatus::failed) {
        fail("a study wrote into one of its logs");
    }
    for (const int fd : {full, intoLog}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // Whatever a log's analysis throws, out of memory included, is that log's failure.
    typvue::StudyOptions failing{.output = typvue::outputNamed("--sessions"),
                                 .pauseSeconds = 2,
                                 .slices = 10,
                                 .jobs = 2,
                                 .progress = false,
                                 .arguments = {studyPath}};
    failing.beforeEachLog = [](std::size_t index) {
        switch (index % 3) {
        case 0: throw std::bad_alloc();
        case 1: throw std::runtime_error("a failure");
        default: throw 0;
        }
    };
    if (study && typvue::runStudy(failing, devNull, devNull) != typvue::ExitStatus::failed) {
        fail("a study whose logs all failed did not fail");
    }
    unlink(svgPath.c_str());
    unlink(svgLink.c_str());
    for (const auto& [path, bytes] : studyLogs) {
        unlink(path.c_str());
    }
    unlink(goneLog.c_str());
    // As the program's start does: a signal that ends the run removes its pending files first.
    typvue::removePendingFilesOnSignals();
    pendingFilesGo(vastPath, devNull);
    rmdir(nestedPath.c_str());
    rmdir(emptyPath.c_str());
    rmdir(studyPath.c_str());
    const char* failingOutput[] = {"typvue-stats", logPath.c_str()};
    if (typvue::runStats(2, failingOutput, -1, devNull) != typvue::ExitStatus::failed) {
        fail("typvue-stats into a failing output did not fail");
    }
    const char* helpLost[] = {"typvue-stats", "--help"};
    if (typvue::runStats(2, helpLost, -1, devNull) != typvue::ExitStatus::failed) {
        fail("help into a failing output did not fail");
    }
    if (typvue::runStats(2, failingOutput, logFd, devNull) != typvue::ExitStatus::failed) {
        fail("typvue-stats wrote into its own log");
    }
    close(devNull);
    close(vastFd);
    close(longFd);
    close(logFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    static const int svgFd = fuzzing::memoryFile("svg");
    static const int outFd = fuzzing::memoryFile("output");
    static const int pageFd = fuzzing::memoryFile("page");
    fuzzing::emptyFile(outFd);
    fuzzing::emptyFile(svgFd);
    fuzzing::emptyFile(pageFd);
    StatsRun& run = analyzeInput(data, size, outFd, svgFd, pageFd);
    if (run.readFailed) {
        fail("typvue-stats did not read the whole log");
    }
    if (run.outputFailed) {
        fail("an output could not be written");
    }
    checkAnalysis(run.analysis);

    fuzzing::MappedFile svg = fuzzing::mapFile(svgFd);
    checkSvg(svg.bytes);
    fuzzing::unmapFile(svg);

    const std::size_t textLength = run.analysis.text().length;
    fuzzing::MappedFile out = fuzzing::mapFile(outFd);
    if (!fuzzing::isUtf8(out.bytes)) {
        fail("an output is not UTF-8");
    }
    const Format& format = run.format;
    if (format.entryTable()) {
        checkCsv(out.bytes, run.entries);
    } else if (format.is("--json")) {
        if (!nlohmann::json::accept(out.bytes)) {
            fail("the JSON does not parse");
        }
    } else if (format.is("--snotation")) {
        // The typed text is the notation less its markup, where no key typed markup.
        if (!typesMarkup(run.analysis)) {
            const typvue::RevisionCounts& r = run.analysis.revisions();
            const std::string fault = support::snotationFault(out.bytes, typvue::textUtf8(run.analysis.text(), run.analysis.characters()),
                                                              r.deletions + r.insertions);
            if (!fault.empty()) {
                fail("the S-notation is not the text with its revisions: " + fault);
            }
        }
    } else if (format.is("--text")) {
        if (codePoints(out.bytes) != textLength) {
            fail("the text written is not as long as the text model");
        }
    } // the others: UTF-8, as every output
    fuzzing::unmapFile(out);

    // The page: UTF-8, within its bound, and with the markup of the tamed log's page.
    const std::uint64_t keystrokes = run.analysis.keystrokes();
    fuzzing::MappedFile page = fuzzing::mapFile(pageFd);
    const std::string pageBytes(page.bytes);
    fuzzing::unmapFile(page);
    if (!fuzzing::isUtf8(pageBytes)) {
        fail("the page is not UTF-8");
    }
    if (pageBytes.size() > typvue::pageFixedBytesAtMost + typvue::pageBytesPerKeystroke * keystrokes) {
        fail("the page is larger than its bound");
    }
    resetRun(run);
    const std::string tame = tamed(data, size);
    fuzzing::emptyFile(pageFd);
    StatsRun& tameRun = analyzeInput(reinterpret_cast<const std::uint8_t*>(tame.data()), tame.size(), -1, -1, pageFd);
    fuzzing::MappedFile tamePage = fuzzing::mapFile(pageFd);
    for (const char markup : {'<', '>', '"'}) {
        if (countOf(pageBytes, markup) != countOf(tamePage.bytes, markup)) {
            fail(std::string("a log byte became markup in the page: ") + markup);
        }
    }
    fuzzing::unmapFile(tamePage);
    resetRun(tameRun);
    return 0;
}
