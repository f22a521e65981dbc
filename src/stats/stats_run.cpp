#include "stats/stats_run.h"

#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "run/version.h"
#include "stats/stats_messages.h"
#include "stats/stats_pipeline.h"
#include "stats/study_run.h"
#include "writers/html_page.h"
#include "writers/path_text.h"
#include "writers/svg_writer.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace typvue {

namespace {

enum class Format { summary, json, table, sessions, text, linear, snotation, none };

constexpr unsigned maxJobs = 1024;

struct Options {
    Format format = Format::summary;
    TableKind table = TableKind::entries;
    std::string svgPath; // empty: no graph
    std::string htmlPath; // empty: no page
    std::uint64_t untilEntry = UINT64_MAX;
    double pauseSeconds = defaultPauseSeconds;
    std::uint32_t slices = defaultSlices;
    unsigned jobs = 1;
    bool progress = true;
    std::vector<std::string> logPaths;
    bool study = false; // more than one log, or a folder of them
    std::string logPath; // the one log, when not a study
};

// --help and --version: their text is the run's output, so losing it fails the run.
ExitStatus sayOnOutput(int outFd, int errFd, const std::string& text) {
    const WriteResult result = writeFully(outFd, text.data(), text.size());
    if (result == WriteResult::written) {
        return ExitStatus::done;
    }
    if (result == WriteResult::pipeClosed) {
        endForClosedOutput();
    }
    say(errFd, messageText(Message::cannotWriteOutput));
    return ExitStatus::failed;
}

// Whether the graph's file is standard output itself, by name or as the same file. A device
// such as /dev/null may take both.
bool isStandardOutput(const std::string& svgPath, int outFd) {
    if (svgPath == "-") {
        return true;
    }
    const FileIdentity output = identifyOpenFile(outFd);
    return output.kind != FileKind::device && isSameFile(identifyPath(svgPath.c_str()), output);
}

// A whole number of entries, digits only; 0 is the header alone.
bool parseUntil(const std::string& text, std::uint64_t& entries) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, entries);
    return error == std::errc() && stop == end && !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A finite number from 0.1 to 3600, in the C locale's notation whatever the user's locale.
bool parsePause(const std::string& text, double& seconds) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    return error == std::errc() && stop == end && validPauseSeconds(seconds);
}

// A whole number from 1 to `most`, digits only.
bool parseCount(const std::string& text, std::uint32_t most, std::uint32_t& count) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && stop == end && !text.empty() && text[0] != '-' && count >= 1 &&
           count <= most;
}

std::string tableList() {
    std::string names;
    for (const std::string_view name : tableNames) {
        names.append(names.empty() ? "" : ", ").append(name);
    }
    return names;
}

// Parses the command line. Returns the status to end with, or nothing to go on.
std::optional<ExitStatus> parseCommandLine(int argc, const char* const* argv, Options& options,
                                           int outFd, int errFd) {
    CLI::App app{"Figures of a Typtra keystroke log: what was typed, how fast, where the typist "
                 "paused and revised.",
                 "typvue-stats"};
    bool json = false;
    bool csv = false;
    bool text = false;
    bool linear = false;
    bool snotation = false;
    bool sessions = false;
    bool noProgress = false;
    std::string pause = "2";
    std::string jobs;
    std::string slices = "10";
    std::string table;
    std::string until;
    auto* jsonFlag = app.add_flag("--json", json, "one JSON object with every figure");
    auto* csvFlag = app.add_flag("--csv", csv, "one CSV row per entry (the table entries)");
    auto* tableOption = app.add_option("--table", table, "one CSV table: " + tableList())->type_name("NAME");
    auto* textFlag = app.add_flag("--text", text, "only the text the keystrokes leave, as UTF-8");
    auto* linearFlag = app.add_flag("--linear", linear, "every entry in log order, the pauses in place, as UTF-8");
    auto* snotationFlag = app.add_flag("--snotation", snotation,
                                       "the text with every revision in place, in S-notation, as UTF-8");
    auto* sessionsFlag = app.add_flag("--sessions", sessions, "one CSV row per log, for a study");
    jsonFlag->excludes(csvFlag)->excludes(textFlag)->excludes(tableOption);
    csvFlag->excludes(textFlag)->excludes(tableOption);
    textFlag->excludes(tableOption);
    for (auto* other : {jsonFlag, csvFlag, textFlag, tableOption, snotationFlag}) {
        linearFlag->excludes(other);
    }
    for (auto* other : {jsonFlag, csvFlag, textFlag, tableOption}) {
        snotationFlag->excludes(other);
    }
    for (auto* other : {jsonFlag, csvFlag, textFlag, tableOption, linearFlag, snotationFlag}) {
        sessionsFlag->excludes(other);
    }
    app.add_option("--pause", pause, "pause threshold in seconds, 0.1 to 3600 (default 2)");
    app.add_option("--slices", slices, "number of equal time slices, 1 to 1000 (default 10)")->type_name("N");
    auto* jobsOption = app.add_option("-j,--jobs", jobs, "logs analysed at once, 1 to 1024 (default: the processors available)")
        ->type_name("N");
    app.add_flag("--no-progress", noProgress, "no progress line on a terminal");
    // A log path that begins with a slash is a path on every platform, not a switch.
    app.allow_windows_style_options(false);
    auto* svgOption = app.add_option("--svg", options.svgPath, "write the session as a process graph to FILE (- for standard output)")
        ->type_name("FILE");
    auto* htmlOption = app.add_option("--html", options.htmlPath, "write the session as one HTML page with a replay to FILE (- for standard output)")
        ->type_name("FILE");
    auto* untilOption = app.add_option("--until", until, "analyse only the log's first ENTRY entries, comments counted")
        ->type_name("ENTRY");
    sessionsFlag->excludes(svgOption)->excludes(htmlOption);
    app.set_version_flag("--version", "typvue-stats " TYPVUE_VERSION);
    app.add_option("LOG", options.logPaths, "the logs: files, folders of them, - for standard input")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return sayOnOutput(outFd, errFd, app.help());
    } catch (const CLI::CallForVersion&) {
        return sayOnOutput(outFd, errFd, "typvue-stats " TYPVUE_VERSION "\n");
    } catch (const CLI::ParseError& error) {
        say(errFd, std::string("typvue-stats: ") + error.what() +
                       " (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    if (!parsePause(pause, options.pauseSeconds)) {
        say(errFd, "typvue-stats: --pause takes a number of seconds from 0.1 to 3600, not '" +
                       pause + "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    if (!parseCount(slices, maxSlices, options.slices)) {
        say(errFd, "typvue-stats: --slices takes a whole number from 1 to 1000, not '" + slices +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    std::uint32_t jobCount = std::min(std::max(processorsAvailable(), 1u), maxJobs);
    if (jobsOption->count() > 0 && !parseCount(jobs, maxJobs, jobCount)) {
        say(errFd, "typvue-stats: --jobs takes a whole number from 1 to 1024, not '" + jobs +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    options.jobs = jobCount;
    options.progress = !noProgress;
    if (std::count(options.logPaths.begin(), options.logPaths.end(), "-") > 1) {
        say(errFd, "typvue-stats: - (standard input) can be named only once (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    options.study = options.logPaths.size() > 1 ||
                    std::any_of(options.logPaths.begin(), options.logPaths.end(),
                                [](const std::string& path) { return path != "-" && isFolder(path.c_str()); });
    options.logPath = options.logPaths.front();
    if (options.study) {
        const char* oneLogOnly = text        ? "--text"
                                 : linear    ? "--linear"
                                 : snotation ? "--snotation"
                                 : svgOption->count() > 0 ? "--svg"
                                 : htmlOption->count() > 0 ? "--html"
                                                          : nullptr;
        if (oneLogOnly != nullptr) {
            say(errFd, std::string("typvue-stats: ") + oneLogOnly +
                           " takes one log, not a study of several or a folder (see 'typvue-stats --help')\n");
            return ExitStatus::usage;
        }
    }
    if (tableOption->count() > 0) {
        const std::optional<TableKind> kind = tableNamed(table);
        if (!kind) {
            say(errFd, "typvue-stats: --table takes one of " + tableList() + ", not '" + table +
                           "' (see 'typvue-stats --help')\n");
            return ExitStatus::usage;
        }
        options.table = *kind;
    }
    if (svgOption->count() > 0 && options.svgPath.empty()) {
        say(errFd, "typvue-stats: --svg needs a file name, or - for standard output (see "
                   "'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    if (htmlOption->count() > 0 && options.htmlPath.empty()) {
        say(errFd, "typvue-stats: --html needs a file name, or - for standard output (see "
                   "'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    if (untilOption->count() > 0 && !parseUntil(until, options.untilEntry)) {
        say(errFd, "typvue-stats: --until takes a whole number of entries, 0 or more, not '" + until +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    const bool tabled = csv || tableOption->count() > 0;
    options.format = json        ? Format::json
                     : sessions  ? Format::sessions
                     : tabled    ? Format::table
                     : text      ? Format::text
                     : linear    ? Format::linear
                     : snotation ? Format::snotation
                                 : Format::summary;
    const bool anotherFormat = json || sessions || tabled || text || linear || snotation;
    if (anotherFormat && !options.svgPath.empty() && isStandardOutput(options.svgPath, outFd)) {
        say(errFd, "typvue-stats: --svg - and another format cannot both have standard output "
                   "(see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    const bool pageOnOutput = !options.htmlPath.empty() && isStandardOutput(options.htmlPath, outFd);
    if (pageOnOutput && (anotherFormat || (!options.svgPath.empty() && isStandardOutput(options.svgPath, outFd)))) {
        say(errFd, "typvue-stats: --html - and another output cannot both have standard output "
                   "(see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    if ((!options.svgPath.empty() || !options.htmlPath.empty()) && !anotherFormat) {
        options.format = Format::none;
    }
    return std::nullopt;
}

// The log, or standard input for "-". Says why when it cannot be opened.
int openLog(const std::string& path, int errFd) {
    if (path == "-") {
        return 0;
    }
    const OpenedFile log = openLogFile(path.c_str());
    if (log.fd < 0) {
        say(errFd, messageText(Message::cannotOpen, quotedName(path), errorText(log.error)));
    }
    return log.fd;
}

// Before anything is written: no output may be the log itself, by any name. Says which one
// is and returns false.
bool outputsSpareTheLog(int logFd, const Options& options, int outFd, int errFd) {
    const RunFile logs[] = {{.name = options.logPath, .identity = identifyOpenFile(logFd)}};
    std::vector<RunFile> outputs;
    if (options.format != Format::none || options.svgPath == "-" || options.htmlPath == "-") {
        outputs.push_back({.name = "-", .identity = identifyOpenFile(outFd)});
    }
    for (const std::string* path : {&options.svgPath, &options.htmlPath}) {
        if (!path->empty() && *path != "-") {
            outputs.push_back({.name = *path, .identity = identifyPath(path->c_str())});
        }
    }
    const OwnOutputCheck check = outputsSpareTheLogs(logs, outputs);
    if (!check.spared) {
        say(errFd, messageText(Message::isTheLogItself, quotedName(std::string(check.named))));
    }
    return check.spared;
}

enum class FileOutput { graph, page };

// Writes the graph or the page to its file, or to standard output for "-". A file is replaced
// only once the whole output is in it; until then it is a pending file, which goes however
// the run ends. Returns false, having said so, when it could not be written.
bool writeFileOutput(FileOutput what, const std::string& path, const SessionAnalysis& analysis,
                     const ProcessGraph& graph, const PageRecord* page, int outFd, int errFd) {
    const std::string name = quotedName(path);
    const bool toOutput = path == "-";
    std::optional<PendingFile> file;
    if (!toOutput) {
        file.emplace(path.c_str());
        if (file->fd() < 0) {
            say(errFd, messageText(Message::cannotWrite, name, ": " + errorText(file->error())));
            return false;
        }
    }
    auto out = std::make_unique<OutputBuffer>();
    out->fd = toOutput ? outFd : file->fd();
    switch (what) {
    case FileOutput::graph: writeProcessGraph(*out, analysis, graph); break;
    case FileOutput::page: writeHtmlPage(*out, analysis, graph, *page); break;
    }
    flush(*out);
    const int error = out->failed || toOutput ? 0 : file->commit();
    if (out->failed || error != 0) {
        say(errFd, messageText(Message::cannotWrite, name, error != 0 ? ": " + errorText(error) : std::string()));
        return false;
    }
    return true;
}

// A study, or --sessions for one log: the run of many logs.
ExitStatus runStudyOf(const Options& options, int outFd, int errFd) {
    StudyOptions study{.table = options.table,
                       .pauseSeconds = options.pauseSeconds,
                       .slices = options.slices,
                       .untilEntry = options.untilEntry,
                       .jobs = options.jobs,
                       .progress = options.progress,
                       .arguments = options.logPaths};
    switch (options.format) {
    case Format::json: study.format = StudyFormat::json; break;
    case Format::table: study.format = StudyFormat::table; break;
    case Format::sessions: study.format = StudyFormat::sessions; break;
    default: study.format = StudyFormat::summary; break;
    }
    return runStudy(study, outFd, errFd);
}

} // namespace

void say(int fd, const std::string& text) {
    (void)writeFully(fd, text.data(), text.size());
}

std::string quotedName(const std::string& path) {
    return "'" + pathText(path) + "'";
}

ExitStatus runStats(int argc, const char* const* argv, int outFd, int errFd) {
    Options options;
    if (const auto status = parseCommandLine(argc, argv, options, outFd, errFd)) {
        return *status;
    }
    if (options.study || options.format == Format::sessions) {
        return runStudyOf(options, outFd, errFd);
    }
    const int fd = openLog(options.logPath, errFd);
    if (fd < 0) {
        return ExitStatus::failed;
    }
    if (!outputsSpareTheLog(fd, options, outFd, errFd)) {
        if (fd != 0) {
            closeLogFile(fd);
        }
        return ExitStatus::failed;
    }

    std::vector<char> block(65536);
    auto reader = std::make_unique<LogReader>();
    reader->fd = fd;
    reader->block = block;
    auto analysis = std::make_unique<SessionAnalysis>();
    auto out = std::make_unique<OutputBuffer>();
    out->fd = outFd;

    const bool drawing = !options.svgPath.empty();
    const bool paging = !options.htmlPath.empty();
    auto graph = drawing || paging ? std::make_unique<ProcessGraph>() : nullptr;
    auto page = paging ? std::make_unique<PageRecord>() : nullptr;
    const bool tabled = options.format == Format::table;
    CsvTable entries{.out = out.get()};
    MeasureTable measures{.out = out.get(), .kind = options.table};
    const bool entryTable = tabled && options.table == TableKind::entries;
    LinearText linear{.out = out.get()};
    auto snotation = options.format == Format::snotation ? std::make_unique<SNotation>() : nullptr;
    const PipelineConsumers consumers{.graph = graph.get(),
                                      .table = entryTable ? &entries : nullptr,
                                      .measureTable = tabled && !entryTable ? &measures : nullptr,
                                      .linear = options.format == Format::linear ? &linear : nullptr,
                                      .snotation = snotation.get(),
                                      .page = page.get()};
    const AnalysisOptions analysisOptions =
        analysisOptionsFor({.json = options.format == Format::json,
                            .table = tabled ? std::optional<TableKind>(options.table) : std::nullopt,
                            .pauseSeconds = options.pauseSeconds,
                            .slices = options.slices,
                            .untilEntry = options.untilEntry});
    const PipelineRun run = runPipeline(*reader, analysisOptions, consumers, *analysis);
    if (fd != 0) {
        closeLogFile(fd);
    }
    if (!run.started) {
        // The command line checks the same bounds, so this is never reached from it.
        say(errFd, "typvue-stats: the analysis refused its options\n");
        return ExitStatus::usage;
    }
    ExitStatus status = ExitStatus::done;
    if (drawing && !writeFileOutput(FileOutput::graph, options.svgPath, *analysis, *graph, nullptr, outFd, errFd)) {
        status = ExitStatus::failed;
    }
    if (paging && !writeFileOutput(FileOutput::page, options.htmlPath, *analysis, *graph, page.get(), outFd, errFd)) {
        status = ExitStatus::failed;
    }
    switch (options.format) {
    case Format::json: writeJson(*out, *analysis); break;
    case Format::text: writeTextOnly(*out, *analysis); break;
    case Format::snotation: writeSnotation(*out, *snotation); break;
    case Format::summary: writeSummary(*out, *analysis, platformLineEnd); break;
    case Format::table:
    case Format::sessions:
    case Format::linear:
    case Format::none: break;
    }
    flush(*out);

    if (reader->failed) {
        say(errFd, "typvue-stats: reading " + quotedName(options.logPath) +
                       " failed; the figures cover the log up to there\n");
        status = ExitStatus::failed;
    }
    if (run.slicesLost) {
        say(errFd, "typvue-stats: the time slices' record could not be read back; they are incomplete\n");
        status = ExitStatus::failed;
    }
    if (out->failed) {
        say(errFd, messageText(Message::cannotWriteOutput));
        status = ExitStatus::failed;
    }
    return status;
}

} // namespace typvue
