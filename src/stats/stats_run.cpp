#include "stats/stats_run.h"

#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "run/version.h"
#include "stats/output_registry.h"
#include "stats/stats_messages.h"
#include "stats/stats_pipeline.h"
#include "stats/study_run.h"
#include "writers/path_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace typvue {

namespace {

constexpr unsigned maxJobs = 1024;

// An output given on the command line: its row, and its FILE or NAME.
struct GivenOutput {
    const OutputRow* row = nullptr;
    std::string argument;
};

struct Options {
    const OutputRow* format = nullptr; // the output to standard output; none with only file outputs
    std::vector<GivenOutput> files;    // --svg and --html, in the registry's order
    TableKind table = TableKind::entries;
    std::uint64_t untilEntry = UINT64_MAX;
    std::vector<double> pauses{defaultPauseSeconds}; // the thresholds, in the order given
    std::uint32_t slices = defaultSlices;
    unsigned jobs = 1;
    bool progress = true;
    std::optional<LogFormat> logFormat; // --format: every log read as that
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

// The most pause thresholds one run takes.
constexpr std::size_t maxThresholds = maxPauseThresholds;

// A comma list of thresholds, each as parsePause takes it. Returns the status to end with on
// a usage error.
std::optional<ExitStatus> parsePauses(const std::string& text, std::vector<double>& pauses, int errFd) {
    pauses.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string value = text.substr(from, comma - from);
        double seconds = 0;
        if (!parsePause(value, seconds)) {
            say(errFd, messageText(Message::pauseInvalid, {value}));
            return ExitStatus::usage;
        }
        pauses.push_back(seconds);
        if (comma == text.size()) {
            break;
        }
        from = comma + 1;
    }
    if (pauses.size() > maxThresholds) {
        say(errFd, messageText(Message::tooManyThresholds, {std::to_string(pauses.size())}));
        return ExitStatus::usage;
    }
    return std::nullopt;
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

// What a path names after its symbolic links, as far as it exists: two outputs to one file
// are the same path, even through a link to a file not made yet.
std::filesystem::path resolvedPath(const std::string& name) {
    std::error_code error;
    std::filesystem::path path(name);
    for (int links = 0; links < 40 && std::filesystem::is_symlink(path, error); ++links) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::path(name) : resolved;
}

// Whether two output files are one. A device such as /dev/null may take both.
bool sameOutputFile(const std::string& a, const std::string& b) {
    const FileIdentity first = identifyPath(a.c_str());
    const FileIdentity second = identifyPath(b.c_str());
    if (first.known && second.known) {
        return first.kind != FileKind::device && isSameFile(first, second);
    }
    return first.known == second.known && resolvedPath(a) == resolvedPath(b);
}

// A usage error: says so and gives the status.
ExitStatus usageError(int errFd, const std::string& message) {
    say(errFd, message);
    return ExitStatus::usage;
}

// Parses the command line. Returns the status to end with, or nothing to go on.
std::optional<ExitStatus> parseCommandLine(int argc, const char* const* argv, Options& options,
                                           int outFd, int errFd) {
    CLI::App app{"", "typvue-stats"};
    // A repeated option is said in the program's words, below.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    const std::span<const OutputRow> rows = outputRows();
    std::vector<std::string> outputValues(rows.size());
    std::vector<CLI::Option*> outputOptions(rows.size(), nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].flag.empty()) {
            continue;
        }
        const std::string flag(rows[i].flag);
        outputOptions[i] = rows[i].argument.empty()
                               ? app.add_flag(flag)
                               : app.add_option(flag, outputValues[i])->type_name(std::string(rows[i].argument));
    }
    const std::span<const OptionRow> optionList = optionRows();
    std::vector<std::string> optionValues(optionList.size());
    std::vector<CLI::Option*> optionHandles(optionList.size(), nullptr);
    for (std::size_t i = 0; i < optionList.size(); ++i) {
        const std::string names(optionList[i].names);
        if (names == "-h,--help") {
            optionHandles[i] = app.set_help_flag(names);
        } else if (names == "--version") {
            optionHandles[i] = app.set_version_flag(names, "typvue-stats " TYPVUE_VERSION);
        } else {
            optionHandles[i] = optionList[i].argument.empty()
                                   ? app.add_flag(names)
                                   : app.add_option(names, optionValues[i])->type_name(std::string(optionList[i].argument));
        }
    }
    const auto option = [&](std::string_view names) -> std::pair<CLI::Option*, std::string&> {
        const auto at = static_cast<std::size_t>(
            std::find_if(optionList.begin(), optionList.end(), [names](const OptionRow& row) { return row.names == names; }) -
            optionList.begin());
        return {optionHandles.at(at), optionValues.at(at)};
    };
    // A log path that begins with a slash is a path on every platform, not a switch.
    app.allow_windows_style_options(false);
    app.add_option("LOG", options.logPaths);
    // An unknown option and a missing log are said in the program's words, below.
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return sayOnOutput(outFd, errFd, helpText());
    } catch (const CLI::CallForVersion&) {
        return sayOnOutput(outFd, errFd, "typvue-stats " TYPVUE_VERSION "\n");
    } catch (const CLI::ParseError& error) {
        return usageError(errFd, messageText(Message::parseError, {error.what()}));
    }
    // What CLI11 left: unknown options, and after "--" logs whose names begin with a dash.
    const std::vector<std::string> left = app.remaining();
    const auto dashes = std::find(left.begin(), left.end(), "--");
    if (dashes != left.begin()) {
        return usageError(errFd, messageText(Message::unknownOption, {pathText(left.front())}));
    }
    if (dashes != left.end()) {
        options.logPaths.insert(options.logPaths.end(), dashes + 1, left.end());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (outputOptions[i] != nullptr && !rows[i].argument.empty() && outputOptions[i]->count() > 1) {
            return usageError(errFd, messageText(Message::givenTwice, {rows[i].flag}));
        }
    }
    for (std::size_t i = 0; i < optionList.size(); ++i) {
        if (!optionList[i].argument.empty() && optionHandles[i]->count() > 1) {
            const std::string_view names = optionList[i].names;
            return usageError(errFd, messageText(Message::givenTwice, {names.substr(names.rfind(',') + 1)}));
        }
    }
    // Outputs that cannot go together, in the registry's order.
    std::vector<std::size_t> given;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (outputOptions[i] != nullptr && outputOptions[i]->count() > 0) {
            given.push_back(i);
        }
    }
    for (const std::size_t a : given) {
        const auto b = std::find_if(given.begin(), given.end(),
                                    [&](std::size_t other) { return a < other && outputsExclude(rows[a], rows[other]); });
        if (b != given.end()) {
            const OutputGroup group = rows[a].group == rows[*b].group ? rows[a].group : OutputGroup::files;
            return usageError(errFd,
                              messageText(Message::optionsExclude, {rows[a].flag, rows[*b].flag, groupSentence(group)}));
        }
    }
    const auto [pauseOption, pause] = option("--pause");
    if (pauseOption->count() > 0) {
        if (const auto status = parsePauses(pause, options.pauses, errFd)) {
            return status;
        }
    }
    const auto [slicesOption, slices] = option("--slices");
    if (slicesOption->count() > 0 && !parseCount(slices, maxSlices, options.slices)) {
        say(errFd, "typvue-stats: --slices takes a whole number from 1 to 1000, not '" + slices +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    std::uint32_t jobCount = std::min(std::max(processorsAvailable(), 1u), maxJobs);
    const auto [jobsOption, jobs] = option("-j,--jobs");
    if (jobsOption->count() > 0 && !parseCount(jobs, maxJobs, jobCount)) {
        say(errFd, "typvue-stats: --jobs takes a whole number from 1 to 1024, not '" + jobs +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    options.jobs = jobCount;
    if (options.logPaths.empty()) {
        return usageError(errFd, messageText(Message::noLog));
    }
    options.progress = option("--no-progress").first->count() == 0;
    if (std::count(options.logPaths.begin(), options.logPaths.end(), "-") > 1) {
        return usageError(errFd, messageText(Message::standardInputTwice));
    }
    options.study = options.logPaths.size() > 1 ||
                    std::any_of(options.logPaths.begin(), options.logPaths.end(),
                                [](const std::string& path) { return path != "-" && isFolder(path.c_str()); });
    options.logPath = options.logPaths.front();
    if (options.study) {
        const auto oneLog = std::find_if(given.begin(), given.end(), [&](std::size_t i) { return !rows[i].takesStudy; });
        if (oneLog != given.end()) {
            return usageError(errFd, messageText(Message::takesOneLog, {rows[*oneLog].flag}));
        }
    }
    for (const std::size_t i : given) {
        const OutputRow& row = rows[i];
        if (row.toFile) {
            if (outputValues[i].empty()) {
                return usageError(errFd, messageText(Message::needsFileName, {row.flag}));
            }
            if (options.study && outputValues[i] == "-") {
                return usageError(errFd, messageText(Message::folderNotOutput, {row.flag}));
            }
            options.files.push_back({.row = &row, .argument = outputValues[i]});
        } else if (row.argument == "NAME") {
            const std::optional<TableKind> kind = tableNamed(outputValues[i]);
            if (!kind) {
                say(errFd, "typvue-stats: --table takes one of " + tableList() + ", not '" + outputValues[i] +
                               "' (see 'typvue-stats --help')\n");
                return ExitStatus::usage;
            }
            options.table = *kind;
            options.format = &row;
        } else {
            options.format = &row;
        }
    }
    const auto [formatOption, formatName] = option("--format");
    if (formatOption->count() > 0) {
        options.logFormat = logFormatNamed(formatName);
        if (!options.logFormat) {
            return usageError(errFd, messageText(Message::formatUnknown, {formatName}));
        }
    }
    const auto [untilOption, until] = option("--until");
    if (untilOption->count() > 0 && !parseUntil(until, options.untilEntry)) {
        say(errFd, "typvue-stats: --until takes a whole number of entries, 0 or more, not '" + until +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
    }
    // One output at most on standard output; a file output there says which.
    // Before the first file output only formats can have it.
    const OutputRow* firstFileRow = &*std::find_if(rows.begin(), rows.end(), [](const OutputRow& row) { return row.toFile; });
    bool standardOutputTaken = options.format != nullptr;
    for (const GivenOutput& file : options.files) {
        // A study's pages go to a folder, never to standard output.
        if (!options.study && isStandardOutput(file.argument, outFd)) {
            if (standardOutputTaken) {
                return usageError(errFd, messageText(Message::fileOnOutput,
                                                     {file.row->flag, file.row == firstFileRow ? "format" : "output"}));
            }
            standardOutputTaken = true;
        }
    }
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        for (std::size_t j = i + 1; j < options.files.size(); ++j) {
            const GivenOutput& a = options.files[i];
            const GivenOutput& b = options.files[j];
            if (a.argument != "-" && b.argument != "-" && sameOutputFile(a.argument, b.argument)) {
                return usageError(errFd, messageText(Message::sameFile, {a.row->flag, b.row->flag}));
            }
        }
    }
    if (options.format == nullptr && options.files.empty()) {
        options.format = &summaryOutput();
    }
    if (options.pauses.size() > 1) {
        const std::string many = std::to_string(options.pauses.size());
        const auto one = std::find_if(given.begin(), given.end(), [&](std::size_t i) { return rows[i].oneThreshold; });
        if (one != given.end()) {
            return usageError(errFd, messageText(Message::takesOneThreshold, {rows[*one].flag, many}));
        }
        if (options.study && options.format == &summaryOutput()) {
            return usageError(errFd, messageText(Message::studySummaryOneThreshold, {many}));
        }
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
        say(errFd, messageText(Message::cannotOpen, {quotedName(path), errorText(log.error)}));
    }
    return log.fd;
}

// Before anything is written: no output may be the log itself, by any name. Says which one
// is and returns false.
bool outputsSpareTheLog(int logFd, const Options& options, int outFd, int errFd) {
    const RunFile logs[] = {{.name = options.logPath, .identity = identifyOpenFile(logFd)}};
    std::vector<RunFile> outputs;
    if (options.format != nullptr || std::any_of(options.files.begin(), options.files.end(),
                                                 [](const GivenOutput& file) { return file.argument == "-"; })) {
        outputs.push_back({.name = "-", .identity = identifyOpenFile(outFd)});
    }
    for (const GivenOutput& file : options.files) {
        if (file.argument != "-") {
            outputs.push_back({.name = file.argument, .identity = identifyPath(file.argument.c_str())});
        }
    }
    const OwnOutputCheck check = outputsSpareTheLogs(logs, outputs);
    if (!check.spared) {
        say(errFd, messageText(Message::isTheLogItself, {quotedName(std::string(check.named))}));
    }
    return check.spared;
}

// A study, or --sessions for one log: the run of many logs.
ExitStatus runStudyOf(const Options& options, int outFd, int errFd) {
    StudyOptions study{.output = options.format,
                             .table = options.table,
                             .pauseSeconds = options.pauses.front(),
                             .slices = options.slices,
                             .untilEntry = options.untilEntry,
                             .jobs = options.jobs,
                             .progress = options.progress,
                             .arguments = options.logPaths,
                             .format = options.logFormat,
                             .laterPauses = std::vector<double>(options.pauses.begin() + 1, options.pauses.end())};
    // In a study only the outputs that take one have a place: a folder of pages.
    for (const GivenOutput& file : options.files) {
        study.pageFolder = file.argument;
        study.pages = file.row;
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
    if (options.study || (options.format != nullptr && options.format->make == nullptr)) {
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
    LogInput input;
    startInput(input, fd, block, options.logFormat, options.logPath == "-" ? std::string_view{} : options.logPath);
    auto analysis = std::make_unique<SessionAnalysis>();
    auto out = std::make_unique<OutputBuffer>();
    out->fd = outFd;

    // The file outputs first, then the one to standard output: they are written in that order.
    const SinkSetting setting{.out = out.get(), .outFd = outFd, .errFd = errFd, .table = options.table,
                              .slices = options.slices, .file = options.logPath};
    std::vector<std::unique_ptr<OutputSink>> made;
    for (const GivenOutput& file : options.files) {
        SinkSetting to = setting;
        to.path = file.argument;
        made.push_back(file.row->make(to));
    }
    // With several thresholds there are no file outputs (they take one), and the format is
    // written once a threshold, each with its cell, the later ones after the first.
    const std::size_t thresholds = options.format != nullptr ? options.pauses.size() : 1;
    std::vector<std::string> cells(thresholds);
    for (std::size_t t = 0; t < thresholds && options.format != nullptr; ++t) {
        SinkSetting at = setting;
        if (thresholds > 1) {
            cells[t] = thresholdCell(options.pauses[t]);
            at.threshold = cells[t];
            at.laterThreshold = t > 0;
        }
        made.push_back(t == 0 ? options.format->make(at) : makeHeldSink(options.format->make, at));
    }
    std::vector<OutputSink*> sinks(made.size());
    std::transform(made.begin(), made.end(), sinks.begin(), [](const auto& sink) { return sink.get(); });
    const std::size_t firstSinks = sinks.size() - (thresholds - 1);
    std::vector<ThresholdLane> lanes;
    for (std::size_t t = 1; t < thresholds; ++t) {
        lanes.push_back({.pauseThresholdSeconds = options.pauses[t],
                         .sinks = std::span<OutputSink* const>(sinks).subspan(firstSinks + t - 1, 1)});
    }
    const AnalysisOptions analysisOptions{.pauseThresholdSeconds = options.pauses.front(),
                                          .untilEntry = options.untilEntry};
    const PipelineRun run = runPipeline(entrySource(input), analysisOptions,
                                        std::span<OutputSink* const>(sinks).first(firstSinks), *analysis, lanes);
    if (fd != 0) {
        closeLogFile(fd);
    }
    if (!run.started) {
        // The command line checks the same bounds, so this is never reached from it.
        say(errFd, "typvue-stats: the analysis refused its options\n");
        return ExitStatus::usage;
    }
    flush(*out);
    // Every sink's failure fails the run; a file output has said its own.
    ExitStatus status = std::any_of(sinks.begin(), sinks.end(), [](const OutputSink* sink) { return sink->failed(); })
                            ? ExitStatus::failed
                            : ExitStatus::done;
    if (const std::string said = inputMessages(input, options.logPath); !said.empty()) {
        say(errFd, said);
    }
    if (inputFailed(input)) {
        status = ExitStatus::failed;
    }
    if (run.slicesLost) {
        say(errFd, "typvue-stats: the time slices' record could not be read back; they are incomplete\n");
        status = ExitStatus::failed;
    }
    // Said, never silently replaced; the figures are still sound.
    if (const std::uint64_t unmapped = analysis->characters().unmapped; unmapped > 0) {
        say(errFd, messageText(Message::unmappedCharacters, {quotedName(options.logPath), std::to_string(unmapped)}));
    }
    if (out->failed) {
        say(errFd, messageText(Message::cannotWriteOutput));
        status = ExitStatus::failed;
    }
    return status;
}

} // namespace typvue
