#include "stats/study_run.h"

#include "platform/platform_io.h"
#include "stats/output_registry.h"
#include "stats/stats_messages.h"
#include "stats/output_sinks.h"
#include "stats/stats_pipeline.h"
#include "writers/number_text.h"
#include "writers/output_window.h"
#include "writers/study_writers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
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
};

struct Study {
    const StudyOptions& options;
    FileIdentity output;
    std::vector<std::string> logs;
    std::vector<LogOutcome> outcomes;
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

// One log, by the worker that took it: its output goes to `out`, held in the window until the
// log's turn.
void analyseLog(Study& study, std::size_t index, std::span<char> block, SessionAnalysis& analysis,
                OutputBuffer& out) {
    const std::string& path = study.logs[index];
    LogOutcome& outcome = study.outcomes[index];
    const OpenedFile log = path == "-" ? OpenedFile{.fd = 0} : openLogFile(path.c_str());
    if (log.fd < 0) {
        outcome.messages = messageText(Message::cannotOpen, {quotedName(path), errorText(log.error)});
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
        made.push_back(t == 0 ? options.output->makeForStudy(at) : makeHeldSink(options.output->makeForStudy, at));
    }
    std::vector<OutputSink*> sinks(made.size());
    std::transform(made.begin(), made.end(), sinks.begin(), [](const auto& sink) { return sink.get(); });
    std::vector<ThresholdLane> lanes;
    for (std::size_t t = 1; t < thresholds; ++t) {
        lanes.push_back({.pauseThresholdSeconds = options.laterPauses[t - 1],
                         .sinks = std::span<OutputSink* const>(sinks).subspan(t, 1)});
    }
    const PipelineRun run =
        runPipeline(entrySource(input), {.pauseThresholdSeconds = options.pauseSeconds, .untilEntry = options.untilEntry},
                    std::span<OutputSink* const>(sinks).first(1), analysis, lanes);
    study.bytesRead += inputBytesRead(input);
    if (!run.started) {
        outcome.messages = "typvue-stats: the analysis refused its options\n";
        outcome.failed = true;
        return;
    }
    outcome.summarised = options.output->study.summarises;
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
    for (const std::string& argument : options.arguments) {
        if (argument == "-" || !isFolder(argument.c_str())) {
            study.logs.push_back(argument);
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
        std::move(found.paths.begin(), found.paths.end(), std::back_inserter(study.logs));
    }
    // Standard output that is one of the logs would take every other log's output into it:
    // then nothing is written at all, as for one log.
    const RunFile outputs[] = {{.name = "-", .identity = study.output}};
    if (anyRegularOutput(outputs)) {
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
    const StudyFrame& frame = options.output->study;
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
    flush(*out);
    if (out->failed) {
        say(errFd, messageText(Message::cannotWriteOutput));
        failed = true;
    }
    return failed ? ExitStatus::failed : ExitStatus::done;
}

} // namespace typvue
