#include "stats/stats_run.h"

#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "run/version.h"
#include "stats/stats_pipeline.h"
#include "writers/control_pictures.h"
#include "writers/html_page.h"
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

enum class Format { summary, json, table, text, linear, snotation, none };

struct Options {
    Format format = Format::summary;
    TableKind table = TableKind::entries;
    std::string svgPath; // empty: no graph
    std::string htmlPath; // empty: no page
    std::uint64_t untilEntry = UINT64_MAX;
    double pauseSeconds = defaultPauseSeconds;
    std::uint32_t slices = defaultSlices;
    std::string logPath;
};

void say(int fd, const std::string& text) {
    (void)writeFully(fd, text.data(), text.size());
}

// A file name as a message shows it: quoted, its control bytes made visible.
std::string quotedName(const std::string& path) {
    return "'" + withControlPictures(path) + "'";
}

// --help and --version: their text is the run's output, so losing it fails the run.
ExitStatus sayOnOutput(int outFd, int errFd, const std::string& text) {
    const WriteResult result = writeFully(outFd, text.data(), text.size());
    if (result == WriteResult::written) {
        return ExitStatus::done;
    }
    if (result == WriteResult::pipeClosed) {
        endForClosedOutput();
    }
    say(errFd, "typvue-stats: cannot write the output\n");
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

// A whole number from 1 to 1000, digits only.
bool parseSlices(const std::string& text, std::uint32_t& slices) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, slices);
    return error == std::errc() && stop == end && !text.empty() && text[0] != '-' && slices >= 1 &&
           slices <= maxSlices;
}

std::string tableList() {
    std::string names;
    for (const std::string_view name : tableNames) {
        names += (names.empty() ? "" : ", ") + std::string(name);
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
    std::string pause = "2";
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
    jsonFlag->excludes(csvFlag)->excludes(textFlag)->excludes(tableOption);
    csvFlag->excludes(textFlag)->excludes(tableOption);
    textFlag->excludes(tableOption);
    for (auto* other : {jsonFlag, csvFlag, textFlag, tableOption, snotationFlag}) {
        linearFlag->excludes(other);
    }
    for (auto* other : {jsonFlag, csvFlag, textFlag, tableOption}) {
        snotationFlag->excludes(other);
    }
    app.add_option("--pause", pause, "pause threshold in seconds, 0.1 to 3600 (default 2)");
    app.add_option("--slices", slices, "number of equal time slices, 1 to 1000 (default 10)")->type_name("N");
    // A log path that begins with a slash is a path on every platform, not a switch.
    app.allow_windows_style_options(false);
    auto* svgOption = app.add_option("--svg", options.svgPath, "write the session as a process graph to FILE (- for standard output)")
        ->type_name("FILE");
    auto* htmlOption = app.add_option("--html", options.htmlPath, "write the session as one HTML page with a replay to FILE (- for standard output)")
        ->type_name("FILE");
    auto* untilOption = app.add_option("--until", until, "analyse only the log's first ENTRY entries, comments counted")
        ->type_name("ENTRY");
    app.set_version_flag("--version", "typvue-stats " TYPVUE_VERSION);
    app.add_option("LOGFILE", options.logPath, "the log; - for standard input")->required();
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
    if (!parseSlices(slices, options.slices)) {
        say(errFd, "typvue-stats: --slices takes a whole number from 1 to 1000, not '" + slices +
                       "' (see 'typvue-stats --help')\n");
        return ExitStatus::usage;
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
                     : tabled    ? Format::table
                     : text      ? Format::text
                     : linear    ? Format::linear
                     : snotation ? Format::snotation
                                 : Format::summary;
    const bool anotherFormat = json || tabled || text || linear || snotation;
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
        say(errFd, "typvue-stats: cannot open " + quotedName(path) + ": " + errorText(log.error) +
                       "\n");
    }
    return log.fd;
}

// Before anything is written: no output may be the log itself, by any name. Says which one
// is and returns false.
bool outputsSpareTheLog(int logFd, const Options& options, int outFd, int errFd) {
    const FileIdentity log = identifyOpenFile(logFd);
    const bool writesStandardOutput =
        options.format != Format::none || options.svgPath == "-" || options.htmlPath == "-";
    std::string culprit;
    if (writesStandardOutput && isTheLogItself(log, identifyOpenFile(outFd))) {
        culprit = options.logPath;
    } else if (!options.svgPath.empty() && options.svgPath != "-" &&
               isTheLogItself(log, identifyPath(options.svgPath.c_str()))) {
        culprit = options.svgPath;
    } else if (!options.htmlPath.empty() && options.htmlPath != "-" &&
               isTheLogItself(log, identifyPath(options.htmlPath.c_str()))) {
        culprit = options.htmlPath;
    } else {
        return true;
    }
    say(errFd, "typvue-stats: " + quotedName(culprit) + " is the log itself; nothing written\n");
    return false;
}

// Writes the graph to its file, or to standard output for "-". A file is replaced only once
// the whole graph is in it. Returns false, having said so, when it could not be written.
// The output file being written, if any, for a run that has to end at once.
OutputFile* pendingOutput = nullptr;

bool writeGraph(const Options& options, const SessionAnalysis& analysis,
                const ProcessGraph& graph, int outFd, int errFd) {
    const std::string name = quotedName(options.svgPath);
    OutputFile file;
    if (options.svgPath != "-") {
        file = openOutputFile(options.svgPath.c_str());
        if (file.fd < 0) {
            say(errFd, "typvue-stats: cannot write " + name + ": " + errorText(file.error) + "\n");
            return false;
        }
    }
    pendingOutput = &file; // a run ended by running out of memory leaves no half-written graph
    auto svg = std::make_unique<OutputBuffer>();
    svg->fd = options.svgPath == "-" ? outFd : file.fd;
    writeProcessGraph(*svg, analysis, graph);
    flush(*svg);
    bool failed = svg->failed;
    pendingOutput = nullptr;
    int error = 0;
    if (failed) {
        abandonOutputFile(file);
    } else if (options.svgPath != "-") {
        error = commitOutputFile(file);
        failed = error != 0;
    }
    if (failed) {
        say(errFd, "typvue-stats: cannot write " + name +
                       (error != 0 ? ": " + errorText(error) : std::string()) + "\n");
    }
    return !failed;
}

// Writes the page as writeGraph writes the graph: to its file once whole, or to standard output.
bool writePage(const Options& options, const SessionAnalysis& analysis, const ProcessGraph& graph,
               const PageRecord& page, int outFd, int errFd) {
    const std::string name = quotedName(options.htmlPath);
    const bool toOutput = options.htmlPath == "-";
    OutputFile file;
    if (!toOutput) {
        file = openOutputFile(options.htmlPath.c_str());
        if (file.fd < 0) {
            say(errFd, "typvue-stats: cannot write " + name + ": " + errorText(file.error) + "\n");
            return false;
        }
    }
    pendingOutput = &file;
    auto html = std::make_unique<OutputBuffer>();
    html->fd = toOutput ? outFd : file.fd;
    writeHtmlPage(*html, analysis, graph, page);
    flush(*html);
    bool failed = html->failed;
    pendingOutput = nullptr;
    int error = 0;
    if (failed) {
        abandonOutputFile(file);
    } else if (!toOutput) {
        error = commitOutputFile(file);
        failed = error != 0;
    }
    if (failed) {
        say(errFd, "typvue-stats: cannot write " + name +
                       (error != 0 ? ": " + errorText(error) : std::string()) + "\n");
    }
    return !failed;
}

} // namespace

void abandonPendingOutput() {
    if (pendingOutput != nullptr) {
        abandonOutputFile(*pendingOutput);
        pendingOutput = nullptr;
    }
}

ExitStatus runStats(int argc, const char* const* argv, int outFd, int errFd) {
    Options options;
    if (const auto status = parseCommandLine(argc, argv, options, outFd, errFd)) {
        return *status;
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
    const bool sliced = options.format == Format::json || (tabled && options.table == TableKind::slices);
    const AnalysisOptions analysisOptions{.pauseThresholdSeconds = options.pauseSeconds,
                                          .keepSegments = options.format == Format::json,
                                          .slices = sliced ? options.slices : 0,
                                          .keepRevisionTexts = tabled && options.table == TableKind::revisions,
                                          .untilEntry = options.untilEntry};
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
    if (drawing && !writeGraph(options, *analysis, *graph, outFd, errFd)) {
        status = ExitStatus::failed;
    }
    if (paging && !writePage(options, *analysis, *graph, *page, outFd, errFd)) {
        status = ExitStatus::failed;
    }
    switch (options.format) {
    case Format::json: writeJson(*out, *analysis); break;
    case Format::text: writeTextOnly(*out, *analysis); break;
    case Format::snotation: writeSnotation(*out, *snotation); break;
    case Format::summary: writeSummary(*out, *analysis, platformLineEnd); break;
    case Format::table:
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
        say(errFd, "typvue-stats: cannot write the output\n");
        status = ExitStatus::failed;
    }
    return status;
}

} // namespace typvue
