#include "stats/study_run.h"

#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "stats/output_registry.h"
#include "stats/stats_messages.h"
#include "stats/output_sinks.h"
#include "stats/stats_pipeline.h"
#include "writers/number_text.h"
#include "writers/output_window.h"
#include "writers/study_page.h"
#include "writers/study_writers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace typvue {

namespace {

using Clock = std::chrono::steady_clock;

// The output the logs after the head may hold: all workers together, whatever their number.
constexpr std::size_t windowBytes = std::size_t{64} << 20;
constexpr auto progressInterval = std::chrono::milliseconds(100);

// What the writer says and counts for a log once the log's output is written. Its worker sets
// it before completing the log, and the window hands it over.
struct LogOutcome {
    std::string messages;
    bool failed = false;
    bool summarised = false;
    StudySummaryRow row;
    bool indexed = false; // it has a row of the pages' index
    StudyIndexRow indexRow;
};

struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileKey&) const = default;
};
struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const { return std::hash<std::uint64_t>{}(key.device * 1000003 ^ key.file); }
};

struct Study {
    const StudyOptions& options;
    FileIdentity output;
    std::vector<std::string> logs;
    std::vector<LogOutcome> outcomes;
    // With pages: each log's below the folder (empty when it gets none), and the logs' files,
    // which no page may be written over.
    std::vector<std::string> pages;
    std::unordered_set<FileKey, FileKeyHash> logFiles;
    OutputWindow window;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<std::uint64_t> bytesRead{0};
};

class LogCloser {
public:
    explicit LogCloser(int logFd) : fd(logFd) {}
    ~LogCloser() {
        if (fd != 0) {
            closeLogFile(fd);
        }
    }
    LogCloser(const LogCloser&) = delete;
    LogCloser& operator=(const LogCloser&) = delete;

private:
    int fd;
};

FileKey keyOf(const FileIdentity& identity) {
    return {.device = identity.device, .file = identity.file};
}

// Whether a page may be written at `file`, below the folder: not through a link, which could
// lead anywhere, and never over one of the study's logs. Says why not.
bool pageMayGo(const Study& study, const std::string& log, const std::string& file, std::string& messages) {
    if (isSymbolicLink(file.c_str())) {
        messages += messageText(Message::pageOutsideFolder, {quotedName(log), quotedName(study.options.pageFolder)});
        return false;
    }
    const FileIdentity there = identifyPath(file.c_str());
    if (there.known && study.logFiles.contains(keyOf(there))) {
        messages += messageText(Message::pageOverLog, {quotedName(log), quotedName(file)});
        return false;
    }
    return true;
}

// The log's page below the study's folder, its folders made: its path there and, in `file`,
// the path to write. Both are empty when the log gets no page, which its messages then say.
std::string_view pageTarget(Study& study, std::size_t index, std::string& file) {
    const std::string& below = study.pages[index];
    LogOutcome& outcome = study.outcomes[index];
    if (below.empty()) {
        return {};
    }
    const std::string& folder = study.options.pageFolder;
    const std::size_t slash = below.rfind('/');
    if (slash != std::string::npos) {
        if (const int error = makeFoldersBelow(folder, std::string_view(below).substr(0, slash)); error != 0) {
            outcome.messages += error == ELOOP || error == ENOTDIR
                                    ? messageText(Message::pageOutsideFolder,
                                                  {quotedName(study.logs[index]), quotedName(folder)})
                                    : messageText(Message::cannotWriteFile,
                                                  {quotedName(folder + "/" + below), errorText(error)});
            outcome.failed = true;
            return {};
        }
    }
    std::string target = folder + "/" + below;
    if (!pageMayGo(study, study.logs[index], target, outcome.messages)) {
        outcome.failed = true;
        return {};
    }
    file = std::move(target);
    return below;
}

// One log, by the worker that took it: its output goes to `out`, held in the window until the
// log's turn.
void analyseLog(Study& study, std::size_t index, std::span<char> block, SessionAnalysis& analysis,
                OutputBuffer& out) {
    const std::string& path = study.logs[index];
    LogOutcome& outcome = study.outcomes[index];
    const OpenedFile log = path == "-" ? OpenedFile{.fd = 0} : openLogFile(path.c_str());
    if (log.fd < 0) {
        outcome.messages += messageText(Message::cannotOpen, {quotedName(path), errorText(log.error)});
        outcome.failed = true;
        return;
    }
    // Closed however the log's analysis ends.
    const LogCloser closer(log.fd);
    if (study.options.beforeEachLog) {
        study.options.beforeEachLog(index);
    }
    LogInput input;
    startInput(input, log.fd, block, study.options.format, path);
    const StudyOptions& options = study.options;
    const std::size_t thresholds = options.laterPauses.size() + 1;
    std::vector<std::string> cells(thresholds);
    std::vector<std::unique_ptr<OutputSink>> made;
    for (std::size_t t = 0; t < thresholds; ++t) {
        SinkSetting at{.out = &out,
                       .table = options.table,
                       .slices = options.slices,
                       .study = true,
                       .file = path,
                       .input = &input,
                       .summaryRow = &outcome.row};
        if (thresholds > 1) {
            cells[t] = thresholdCell(t == 0 ? options.pauseSeconds : options.laterPauses[t - 1]);
            at.threshold = cells[t];
            at.laterThreshold = t > 0;
        }
        if (options.output != nullptr) {
            made.push_back(t == 0 ? options.output->makeForStudy(at)
                                  : makeHeldSink(options.output->makeForStudy, at));
        }
    }
    // The page goes with the first threshold's outputs; a page takes one threshold.
    const std::size_t firstSinks = options.output != nullptr ? 1 : 0;
    OutputSink* pageSink = nullptr;
    std::string pageFile;
    std::string_view page;
    if (options.pages != nullptr) {
        page = pageTarget(study, index, pageFile);
        made.insert(made.begin() + static_cast<std::ptrdiff_t>(firstSinks),
                    options.pages->makeForStudy({.path = pageFile,
                                                 .table = options.table,
                                                 .slices = options.slices,
                                                 .study = true,
                                                 .file = path,
                                                 .input = &input,
                                                 .page = page,
                                                 .indexRow = &outcome.indexRow,
                                                 .messages = &outcome.messages}));
        pageSink = made[firstSinks].get();
    }
    const std::size_t firstLane = firstSinks + (pageSink != nullptr ? 1 : 0);
    std::vector<OutputSink*> sinks(made.size());
    std::transform(made.begin(), made.end(), sinks.begin(), [](const auto& sink) { return sink.get(); });
    std::vector<ThresholdLane> lanes;
    for (std::size_t t = 1; t < thresholds; ++t) {
        lanes.push_back({.pauseThresholdSeconds = options.laterPauses[t - 1],
                         .sinks = std::span<OutputSink* const>(sinks).subspan(firstLane + t - 1, 1)});
    }
    const PipelineRun run =
        runPipeline(entrySource(input), {.pauseThresholdSeconds = options.pauseSeconds, .untilEntry = options.untilEntry},
                    std::span<OutputSink* const>(sinks).first(firstLane), analysis, lanes);
    study.bytesRead += inputBytesRead(input);
    if (!run.started) {
        outcome.messages = "typvue-stats: the analysis refused its options\n";
        outcome.failed = true;
        return;
    }
    outcome.summarised = options.output != nullptr && options.output->study.summarises;
    outcome.indexed = pageSink != nullptr;
    outcome.failed = outcome.failed || (pageSink != nullptr && pageSink->failed());
    outcome.messages += inputMessages(input, path);
    outcome.failed = outcome.failed || inputFailed(input);
    if (run.slicesLost) {
        outcome.messages += "typvue-stats: the time slices' record of " + quotedName(path) +
                            " could not be read back; they are incomplete\n";
        outcome.failed = true;
    }
    if (const std::uint64_t unmapped = analysis.characters().unmapped; unmapped > 0) {
        outcome.messages += messageText(Message::unmappedCharacters, {quotedName(path), std::to_string(unmapped)});
    }
}

// One log, and whatever fails in it stays in it: the failure becomes the log's error line and
// the run's status, and the worker goes on to the next log.
void analyseOneLog(Study& study, std::size_t index, std::span<char> block, SessionAnalysis& analysis,
                   OutputBuffer& out) {
    std::string reason;
    try {
        analyseLog(study, index, block, analysis, out);
        flush(out);
        return;
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& failure) {
        reason = failure.what();
    } catch (...) {
        reason = "an unknown failure";
    }
    // What the log wrote so far stays in its place; nothing more of it is written.
    out.used = 0;
    LogOutcome& outcome = study.outcomes[index];
    outcome.messages += messageText(Message::logFailed, {quotedName(study.logs[index]), reason});
    outcome.failed = true;
    outcome.summarised = false;
    outcome.indexed = false;
}

// A worker of the pool: takes the next log until there are none.
void work(Study& study) {
    std::vector<char> block(65536);
    // One analysis for all of the worker's logs: each starts it afresh.
    auto analysis = std::make_unique<SessionAnalysis>();
    auto out = std::make_unique<OutputBuffer>();
    out->window = &study.window;
    for (std::size_t index = study.next++; index < study.logs.size(); index = study.next++) {
        out->failed = false;
        out->used = 0;
        out->log = index;
        // Once the output has failed, nothing more is worth reading.
        if (!isClosed(study.window)) {
            analyseOneLog(study, index, block, *analysis, *out);
        }
        ++study.finished;
        completeLog(study.window, index);
    }
}

// Where a log's page lies below the study's folder: its path below the folder argument that
// found it, or the file name of a log named directly, then ".html"; names parted by '/'. Empty
// when that could lead out of the folder: an empty name, "." or "..", or on Windows a colon,
// which names a drive or a stream.
std::string pageBelow(const std::string& argument, const std::string& log, bool inFolder) {
    std::size_t start = 0;
    if (inFolder) {
        start = std::min(log.size(), argument.size() + (isPathSeparator(argument.back()) ? 0 : 1));
    } else {
        start = log.size();
        while (start > 0 && !isPathSeparator(log[start - 1])) {
            --start;
        }
    }
    std::string below = log.substr(start);
    std::replace_if(below.begin(), below.end(), isPathSeparator, '/');
    for (std::size_t from = 0; from <= below.size();) {
        const std::size_t end = std::min(below.find('/', from), below.size());
        const std::string_view name = std::string_view(below).substr(from, end - from);
        if (name.empty() || name == "." || name == ".." || (pathsIgnoreCase && name.find(':') != std::string_view::npos)) {
            return {};
        }
        from = end + 1;
    }
    return below + ".html";
}

// A page's path as the file system compares names.
std::string pageKey(std::string page) {
    if (pathsIgnoreCase) {
        std::transform(page.begin(), page.end(), page.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    return page;
}

// Each log's page below the folder: none for one that would lead out of it or land on another
// log's page or on the index, which its messages say at its turn.
void placePages(Study& study, const std::vector<std::pair<std::size_t, bool>>& foundBy) {
    const StudyOptions& options = study.options;
    std::unordered_set<std::string> taken{pageKey("index.html")};
    study.pages.resize(study.logs.size());
    for (std::size_t i = 0; i < study.logs.size(); ++i) {
        const std::string& log = study.logs[i];
        std::string below = pageBelow(options.arguments[foundBy[i].first], log, foundBy[i].second);
        LogOutcome& outcome = study.outcomes[i];
        if (below.empty()) {
            outcome.messages = messageText(Message::pageOutsideFolder, {quotedName(log), quotedName(options.pageFolder)});
            outcome.failed = true;
        } else if (!taken.insert(pageKey(below)).second) {
            outcome.messages =
                messageText(Message::pageTaken, {quotedName(log), quotedName(options.pageFolder + "/" + below)});
            outcome.failed = true;
        } else {
            study.pages[i] = std::move(below);
        }
        if (log != "-") {
            if (const FileIdentity identity = identifyPath(log.c_str()); identity.known) {
                study.logFiles.insert(keyOf(identity));
            }
        }
    }
}

// The index of the pages, once every log is in: through a pending file, as each page.
bool writeIndex(const Study& study, const StudyIndex& index, int errFd) {
    const std::string file = study.options.pageFolder + "/index.html";
    std::string messages;
    if (!pageMayGo(study, "index.html", file, messages)) {
        say(errFd, messages);
        return false;
    }
    PendingFile pending(file.c_str());
    if (pending.fd() < 0) {
        say(errFd, messageText(Message::cannotWriteFile, {quotedName(file), errorText(pending.error())}));
        return false;
    }
    auto out = std::make_unique<OutputBuffer>();
    out->fd = pending.fd();
    writeStudyIndex(*out, index);
    flush(*out);
    if (out->failed) {
        say(errFd, messageText(Message::cannotWriteFileAtAll, {quotedName(file)}));
        return false;
    }
    if (const int error = pending.commit(); error != 0) {
        say(errFd, messageText(Message::cannotWriteFile, {quotedName(file), errorText(error)}));
        return false;
    }
    return true;
}

// 1204 as "1,204".
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

// The progress line on a terminal, rewritten in place by the writer alone.
struct Progress {
    bool shown = false;
    std::size_t total = 0;
    Clock::time_point start;
    Clock::time_point drawn;
    std::size_t length = 0; // of the line on the terminal now; 0: none is
};

void clearProgress(Progress& progress, int errFd) {
    if (progress.length > 0) {
        say(errFd, "\r" + std::string(progress.length, ' ') + "\r");
        progress.length = 0;
    }
}

void drawProgress(Progress& progress, int errFd, const Study& study, Clock::time_point now) {
    const std::size_t finished = study.finished;
    std::string line = "typvue-stats: " + grouped(finished) + " of " + grouped(progress.total) +
                       " logs, " + fixedText(static_cast<double>(study.bytesRead) / 1e6, 1) + " MB";
    const double elapsed = std::chrono::duration<double>(now - progress.start).count();
    if (finished > 0 && finished < progress.total) {
        const double left = elapsed * static_cast<double>(progress.total - finished) /
                            static_cast<double>(finished);
        line += ", " + grouped(static_cast<std::uint64_t>(left + 0.999)) + " s left";
    }
    // A shorter line than the last leaves none of it behind.
    const std::size_t length = line.size();
    if (length < progress.length) {
        line.append(progress.length - length, ' ');
    }
    say(errFd, "\r" + line);
    progress.length = std::max(length, progress.length);
    progress.drawn = now;
}

} // namespace

ExitStatus runStudy(const StudyOptions& options, int outFd, int errFd) {
    Study study{.options = options, .output = identifyOpenFile(outFd)};
    bool failed = false;
    // Each log's argument, and whether a folder found it.
    std::vector<std::pair<std::size_t, bool>> foundBy;
    for (std::size_t a = 0; a < options.arguments.size(); ++a) {
        const std::string& argument = options.arguments[a];
        if (argument == "-" || !isFolder(argument.c_str())) {
            study.logs.push_back(argument);
            foundBy.emplace_back(a, false);
            continue;
        }
        FolderLogs found = findLogs(argument);
        for (const FolderError& error : found.unreadable) {
            say(errFd, messageText(Message::cannotOpen, {quotedName(error.path), errorText(error.error)}));
            failed = true;
        }
        if (found.paths.empty() && found.unreadable.empty()) {
            say(errFd, "typvue-stats: " + quotedName(argument) + " holds no log\n");
        }
        foundBy.insert(foundBy.end(), found.paths.size(), {a, true});
        std::move(found.paths.begin(), found.paths.end(), std::back_inserter(study.logs));
    }
    // Standard output that is one of the logs would take every other log's output into it:
    // then nothing is written at all, as for one log.
    const RunFile outputs[] = {{.name = "-", .identity = study.output}};
    if (options.output != nullptr && anyRegularOutput(outputs)) {
        std::vector<RunFile> logs(study.logs.size());
        std::transform(study.logs.begin(), study.logs.end(), logs.begin(), [](const std::string& path) {
            return RunFile{.name = path, .identity = path == "-" ? identifyOpenFile(0) : identifyPath(path.c_str())};
        });
        const OwnOutputCheck check = outputsSpareTheLogs(logs, outputs);
        if (!check.spared) {
            say(errFd, messageText(Message::isTheLogItself, {quotedName(std::string(check.named))}));
            return ExitStatus::failed;
        }
    }
    study.outcomes.resize(study.logs.size());
    const bool pages = options.pages != nullptr;
    StudyIndex index{.arguments = options.arguments};
    if (pages) {
        if (const int error = makeFolders(options.pageFolder); error != 0) {
            say(errFd, messageText(Message::cannotWriteFile, {quotedName(options.pageFolder), errorText(error)}));
            return ExitStatus::failed;
        }
        placePages(study, foundBy);
        // Each worker writes one page at a time, and then the index.
        reservePendingFiles(std::min<std::size_t>(options.jobs, study.logs.size()) + 1);
    }
    openWindow(study.window, study.logs.size(), windowBytes);

    // Never on the terminal standard output is: the line would land inside the output's rows.
    Progress progress{.shown = options.progress && study.logs.size() > 1 && isTerminal(errFd) && !isTerminal(outFd),
                      .total = study.logs.size(),
                      .start = Clock::now()};
    if (progress.shown) {
        drawProgress(progress, errFd, study, progress.start);
    }

    // With fewer threads than asked (the system's limit, or its memory), the run goes on with
    // those it has; the output is the same for any number.
    const std::size_t jobs = std::min<std::size_t>(options.jobs, study.logs.size());
    std::vector<std::thread> pool;
    pool.reserve(jobs);
    try {
        for (std::size_t i = 0; i < jobs; ++i) {
            pool.emplace_back(work, std::ref(study));
        }
    } catch (const std::system_error&) {
    }
    if (pool.empty() && !study.logs.empty()) {
        clearProgress(progress, errFd);
        say(errFd, messageText(Message::outOfMemory));
        return ExitStatus::failed;
    }

    auto out = std::make_unique<OutputBuffer>();
    out->fd = outFd;
    const StudyFrame frame = options.output != nullptr ? options.output->study : StudyFrame{};
    if (frame.begin != nullptr) {
        // Any threshold cell says the header has the threshold's column.
        frame.begin(*out, {.out = out.get(),
                           .table = options.table,
                           .threshold = options.laterPauses.empty() ? std::string_view{} : std::string_view{"-"}});
    }

    std::vector<StudySummaryRow> rows;
    for (;;) {
        HeadOutput taken = takeHead(study.window, progressInterval);
        if (taken.log == study.logs.size()) {
            break;
        }
        for (const std::string& chunk : taken.chunks) {
            put(*out, chunk);
        }
        if (out->failed && !isClosed(study.window)) {
            closeWindow(study.window);
        }
        if (taken.ended) {
            LogOutcome& outcome = study.outcomes[taken.log];
            if (!outcome.messages.empty()) {
                clearProgress(progress, errFd);
                say(errFd, outcome.messages);
            }
            failed = failed || outcome.failed;
            if (outcome.summarised) {
                rows.push_back(std::move(outcome.row));
            }
            if (outcome.indexed) {
                addToStudyIndex(index, std::move(outcome.indexRow));
            }
            outcome = LogOutcome{};
        }
        const Clock::time_point now = Clock::now();
        if (progress.shown && now - progress.drawn >= progressInterval) {
            drawProgress(progress, errFd, study, now);
        }
    }
    for (std::thread& worker : pool) {
        worker.join();
    }
    clearProgress(progress, errFd);

    if (frame.end != nullptr) {
        frame.end(*out, rows);
    }
    if (pages && !writeIndex(study, index, errFd)) {
        failed = true;
    }
    flush(*out);
    if (out->failed) {
        say(errFd, messageText(Message::cannotWriteOutput));
        failed = true;
    }
    return failed ? ExitStatus::failed : ExitStatus::done;
}

} // namespace typvue
