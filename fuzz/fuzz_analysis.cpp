// Fuzz target of typvue-stats' analysis alone: every input is a log, analysed entry by entry
// through the program's pipeline into the summary, and the figures must agree with each other
// as the man page defines them. Its start runs typvue-stats' command line through every path
// a run can take: each format, studies, several thresholds, IDFX sessions, failing outputs.
#include "stats_input.h"

#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "session/session_analysis.h"
#include "stats/output_registry.h"
#include "stats/stats_run.h"
#include "stats/study_run.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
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

void expect(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

bool finite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

// Whether `a` is `b` but for the rounding of a few operations on doubles of at most `scale`.
bool near(double a, double b, double scale = 0) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b), scale});
}

// What must hold of any Typtra session's figures, from the definitions alone.
void checkAnalysis(const typvue::SessionAnalysis& a) {
    using typvue::KeyClass;
    const typvue::SessionFigures f = typvue::sessionFigures(a);
    const std::uint64_t keystrokes = a.keystrokes();
    const std::uint64_t textKeys = a.keystrokesOf(KeyClass::text);
    const typvue::TextModel& text = a.text();

    // Keystrokes: every one has one class, and one key word.
    std::uint64_t classes = 0;
    for (const KeyClass c : {KeyClass::text, KeyClass::backspace, KeyClass::deleteKey, KeyClass::navigation,
                             KeyClass::other}) {
        classes += a.keystrokesOf(c);
    }
    expect(classes == keystrokes, "the key classes do not add up to the keystrokes");
    std::uint64_t counted = 0;
    for (const std::uint16_t word : a.wordsTyped()) { // each key word typed, once
        counted += a.keyCount(word);
    }
    expect(counted == keystrokes, "the key counts do not add up to the keystrokes");
    expect(a.unknownKeystrokes() <= keystrokes, "more unknown keys than keystrokes");

    // The text: each text key inserted one character and each removal took one away.
    expect(text.length == textKeys - a.removedCharacters() && f.textCharacters == text.length &&
               text.cursor <= text.length && f.textLines == (text.length == 0 ? 0 : text.newlines + 1),
           "the text is not what its keys made");

    // Intervals and pauses: one interval before every keystroke but the first, each a pause or
    // not; the stretches between pauses are the pauses and one.
    const std::uint32_t atLeast = a.pauseThresholdTicks();
    expect(a.pauses() + a.intervals() + (keystrokes > 0 ? 1 : 0) == keystrokes,
           "the pauses and intervals are not the keystrokes' intervals");
    expect(f.bursts == (keystrokes > 0 ? a.pauses() + 1 : 0), "the bursts are not the pauses and one");
    expect(a.longestBurst() <= keystrokes && (keystrokes == 0 || a.longestBurst() > 0),
           "the longest burst is longer than the keystrokes, or none");
    expect(a.pauseTicks() <= a.typingTicks() && a.pauseTicks() >= std::uint64_t{atLeast} * a.pauses() &&
               a.pauseTicks() <= std::uint64_t{a.longestPauseTicks()} * a.pauses() &&
               (a.pauses() == 0 ? a.longestPauseTicks() == 0 : a.longestPauseTicks() >= atLeast),
           "the pauses' ticks are not pauses'");
    expect(a.intervalTicksTotal() + a.pauseTicks() == a.typingTicks(),
           "the intervals and the pauses are not the typing time");
    expect(!f.medianIntervalSeconds || (*f.medianIntervalSeconds <= *f.p90IntervalSeconds &&
                                        *f.p90IntervalSeconds < a.pauseThresholdSeconds()),
           "the intervals' median and 90th percentile are out of order");
    if (!(f.activeSeconds <= f.typingSeconds && near(f.activeSeconds, f.typingSeconds - f.pauseSeconds, f.typingSeconds))) {
        fail("the active time is not the typing time less the pauses: " + std::to_string(f.activeSeconds) + " of " +
             std::to_string(f.typingSeconds) + " less " + std::to_string(f.pauseSeconds));
    }
    for (const std::optional<double> figure :
         {std::optional(f.typingSeconds), std::optional(f.activeSeconds), f.keystrokesPerMinute, f.wpmTyped, f.wpmKept,
          std::optional(f.pauseSeconds), std::optional(f.longestPauseSeconds), f.meanBurstKeystrokes,
          f.medianIntervalSeconds, f.p90IntervalSeconds, f.meanIntervalSeconds, f.productProcessRatio}) {
        expect(finite(figure) && figure.value_or(0) >= 0, "a figure that is not a finite number of at least 0");
    }
    expect(f.keystrokesPerMinute.has_value() == (a.typingTicks() > 0) &&
               (!f.keystrokesPerMinute ||
                (near(*f.keystrokesPerMinute, static_cast<double>(keystrokes) / (f.typingSeconds / 60)) &&
                 near(*f.wpmTyped, static_cast<double>(textKeys) / 5 / (f.typingSeconds / 60)) &&
                 near(*f.wpmKept, static_cast<double>(text.length) / 5 / (f.typingSeconds / 60)))),
           "the speeds are not the keystrokes and characters per minute");
    expect(f.productProcessRatio.has_value() == (textKeys > 0) &&
               (!f.productProcessRatio ||
                near(*f.productProcessRatio, static_cast<double>(text.length) / static_cast<double>(textKeys))),
           "the product-process ratio is not the text's characters per text key");

    // The locations: every interval has one, and one place inside it.
    std::uint64_t locatedIntervals = 0;
    std::uint64_t locatedPauses = 0;
    std::uint64_t locatedPauseTicks = 0;
    std::uint64_t locatedTicks = 0;
    std::array<std::uint64_t, typvue::pauseLocationCount> placed{};
    for (std::size_t i = 0; i < typvue::pauseLocationCount; ++i) {
        const typvue::PauseStatistics s =
            typvue::pauseStatistics(a.pauseLocation(static_cast<typvue::PauseLocation>(i)), atLeast, a.clock());
        locatedIntervals += s.intervals;
        locatedPauses += s.pauses;
        locatedPauseTicks += s.pauseTicks;
        locatedTicks += s.allTicks;
        expect(s.allIntervals == s.intervals + s.pauses && finite(s.pauseSdSeconds) &&
                   s.pauseSdSeconds.has_value() == (s.pauses >= 2) && s.longestPauseTicks.has_value() == (s.pauses > 0),
               "a location's figures contradict each other");
    }
    for (std::size_t i = 0; i < typvue::pausePlaceCount; ++i) {
        const auto place = static_cast<typvue::PausePlace>(i);
        placed[static_cast<std::size_t>(typvue::locationOf(place))] += a.pausePlace(place).count();
    }
    for (std::size_t i = 0; i < typvue::pauseLocationCount; ++i) {
        expect(placed[i] == a.pauseLocation(static_cast<typvue::PauseLocation>(i)).count(),
               "a location's places do not add up to it");
    }
    expect(locatedIntervals == a.intervals() && locatedPauses == a.pauses() && locatedPauseTicks == a.pauseTicks() &&
               locatedTicks == a.typingTicks(),
           "the locations do not add up to the intervals and the pauses");
    expect(a.typedWordCount() <= textKeys && a.keptWordCount() <= text.length, "more words than characters");

    // Production bursts: every text key is in one, and every burst has one end.
    const typvue::BurstCounts& bursts = a.productionBursts();
    std::uint64_t ended = 0;
    std::uint64_t characters = 0;
    for (std::size_t i = 0; i < bursts.ends.size(); ++i) {
        ended += bursts.ends[i];
        characters += bursts.characters[i];
    }
    expect(ended == bursts.count && characters == textKeys && bursts.longestCharacters <= textKeys &&
               (bursts.count == 0) == (textKeys == 0),
           "the production bursts are not the text keys' runs");

    // Revisions: a deletion begins with a removal; an insertion is text keys.
    const typvue::RevisionCounts& r = a.revisions();
    expect(r.deletions <= r.charactersDeleted && r.leadingEdgeDeletions <= r.deletions &&
               r.insertions <= r.charactersInserted && r.charactersInserted <= textKeys &&
               r.deletions <= a.keystrokesOf(KeyClass::backspace) + a.keystrokesOf(KeyClass::deleteKey),
           "the revisions are not the removals and the insertions");

    // Slices share out the keystrokes and what they did, in order of time.
    typvue::SliceCounts sliced;
    double previousEnd = 0;
    for (const typvue::TimeSlice& slice : a.slices()) {
        sliced += slice.counts;
        expect(std::isfinite(slice.startSeconds) && slice.startSeconds <= slice.endSeconds &&
                   near(slice.startSeconds, previousEnd) && slice.textLength <= textKeys,
               "a slice out of order");
        previousEnd = slice.endSeconds;
    }
    expect(!a.slices().empty() && sliced.keystrokes == keystrokes && sliced.textKeys == textKeys &&
               sliced.removedCharacters == a.removedCharacters() && sliced.pauses == a.pauses() &&
               sliced.pauseTicks == a.pauseTicks() && a.slices().back().textLength == text.length &&
               near(previousEnd, f.typingSeconds),
           "the slices do not share out the session");

    // Segments, where an output asked for them: the keystrokes between comments.
    std::uint64_t segmentKeys = 0;
    std::uint64_t segmentText = 0;
    std::uint64_t segmentTicks = 0;
    for (const typvue::Segment& segment : a.segments()) {
        segmentKeys += segment.keystrokes;
        segmentText += segment.textKeys;
        segmentTicks += segment.typingTicks;
    }
    expect(a.segments().empty() || (segmentKeys == keystrokes && segmentText == textKeys && segmentTicks <= a.typingTicks()),
           "the segments do not share out the keystrokes");
}

// A pending file goes when a run must end at once, and when a write to it fails; either way
// the folder is left as it was.
void pendingFilesGo(const std::string& logPath, int devNull) {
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
        const char* pageRun[] = {"typvue-stats", "--html", page.c_str(), logPath.c_str()};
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
    const std::string svgPath = "/tmp/typvue-fuzz-" + std::to_string(getpid()) + ".svg";
    // A small study of its own: a folder named as such is every log below it, so never a
    // folder as large as the machine's.
    std::string studyPath = "/tmp/typvue-fuzz-study-XXXXXX";
    const bool study = mkdtemp(studyPath.data()) != nullptr;
    const std::string nestedPath = studyPath + "/sub";
    std::string pagesPath = "/tmp/typvue-fuzz-pages-XXXXXX";
    const bool pages = mkdtemp(pagesPath.data()) != nullptr;
    const std::string emptyPath = studyPath + "/empty";
    // Names as a study writes them: UTF-8 kept, an invalid byte escaped, controls of every kind
    // (C0, C1 raw and encoded, bidi) shown, a backslash that would read as an escape escaped
    // itself, a name longer than the summary's column, and one of markup characters.
    const std::vector<std::pair<std::string, std::string_view>> studyLogs{
        {studyPath + "/a.log", log},
        {nestedPath + "/B.LOG", longLog},
        {nestedPath + "/\xC3\xA9t\xE9.log", log},
        {nestedPath + "/\x01\x7F\x9B\xC2\x9B\xE2\x80\xAE\xF0\x9F\x98\x80\\x41\\u0041\\z.log", log},
        {nestedPath + "/\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF8\x88\xE2\x82.log", log},
        {nestedPath + "/" + std::string(100, 'n') + ".log", log},
        {nestedPath + "/&<b>\"q\"'s.log", log}};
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
    // An IDFX session whose typed text holds markup characters, quotes and a character beyond
    // the BMP: the page's text and replay escape each, in HTML and in the script's JSON.
    constexpr std::string_view markupSession =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log>\n"
        "<event id=\"0\" type=\"keyboard\"><part type=\"wordlog\"><position>0</position><documentLength>9</documentLength>"
        "</part><part type=\"winlog\"><startTime>100</startTime><endTime>105</endTime><key>VK_V</key>"
        "<value>&lt;b&gt; &amp; \"q\" '\xF0\x9F\x98\x80</value></part></event>\n"
        "<event id=\"1\" type=\"keyboard\"><part type=\"wordlog\"><position>9</position><documentLength>10</documentLength>"
        "</part><part type=\"winlog\"><startTime>300</startTime><endTime>305</endTime><key>VK_A</key>"
        "<value>a</value></part></event>\n</log>\n";
    const int markupFd = fuzzing::memoryFile("markup-idfx");
    fuzzing::fillFile(markupFd, reinterpret_cast<const std::uint8_t*>(markupSession.data()), markupSession.size());
    const std::string markupIdfx = "/proc/self/fd/" + std::to_string(markupFd);
    const std::vector<std::vector<const char*>> idfxRuns = {
        {"typvue-stats", "--html", "/dev/null", markupIdfx.c_str()},
        {"typvue-stats", "--svg", "/dev/null", markupIdfx.c_str()},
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
        // A study's pages: an index and a page a log, into a folder of their own.
        {"typvue-stats", "--html", pagesPath.c_str(), "-j", "2", studyPath.c_str()},
        {"typvue-stats", "--html", pagesPath.c_str(), "--pause", "0.5,2", logPath.c_str(), longPath.c_str()},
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
        // Two outputs that are one file not made yet, the second named through a link to it.
        {"typvue-stats", "--svg", svgPath.c_str(), "--html", svgLink.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), "--json", longPath.c_str()},
        {"typvue-stats", "--svg", logPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", svgPath.c_str(), "--html", svgPath.c_str(), logPath.c_str()},
        {"typvue-stats", "--svg", "/dev/null", "--svg", "/dev/null", logPath.c_str()},
        {"typvue-stats", "--sessions", "--svg", svgPath.c_str(), logPath.c_str()},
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
    pendingFilesGo(longPath, devNull);
    rmdir(nestedPath.c_str());
    rmdir(emptyPath.c_str());
    rmdir(studyPath.c_str());
    if (pages) {
        std::error_code ignored;
        std::filesystem::remove_all(pagesPath, ignored);
    }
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
    // The analysis itself refuses options out of its bounds, whoever calls it.
    typvue::AnalysisOptions refused[4];
    refused[0].pauseThresholdSeconds = std::nan("");
    refused[1].laterPauses = refused[1].laterPauseSeconds.size() + 1;
    refused[2].laterPauses = 1;
    refused[2].laterPauseSeconds[0] = -1;
    refused[3].slices = typvue::maxSlices + 1;
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        typvue::SessionAnalysis analysis;
        const typvue::AnalysisStart start = typvue::startAnalysis(analysis, typvue::EntryHeader{}, refused[i]);
        if (start != (i < 3 ? typvue::AnalysisStart::thresholdOutOfRange : typvue::AnalysisStart::slicesOutOfRange)) {
            fail("the analysis took options out of its bounds");
        }
    }
    close(devNull);
    close(longFd);
    close(markupFd);
    close(logFd);
    return 0;
}


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    static const int summaryFd = fuzzing::memoryFile("summary");
    fuzzing::emptyFile(summaryFd);
    const fuzzing::Output summary{.row = &typvue::summaryOutput(), .fd = summaryFd};
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&summary, 1});
    checkAnalysis(run.analysis);
    if (fuzzing::written(summaryFd).empty()) {
        fail("no summary");
    }
    fuzzing::resetRun(run);
    return 0;
}
