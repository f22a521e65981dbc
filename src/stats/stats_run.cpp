#include "stats/stats_run.h"

#include "platform/platform_io.h"
#include "stats/stats_pipeline.h"
#include "writers/svg_writer.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef TYPVUE_VERSION
#define TYPVUE_VERSION "0.0.0"
#endif

namespace typvue {

namespace {

enum class Format { summary, json, csv, text, none };

struct Options {
    Format format = Format::summary;
    std::string svgPath; // empty: no graph
    double pauseSeconds = 2.0;
    std::string logPath;
};

void say(int fd, const std::string& text) {
    (void)writeFully(fd, text.data(), text.size());
}

// A finite number from 0.1 to 3600, in the C locale's notation whatever the user's locale.
bool parsePause(const std::string& text, double& seconds) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    return error == std::errc() && stop == end && validPauseSeconds(seconds);
}

// Parses the command line. Returns -1 to go on, or the status to end with.
int parseCommandLine(int argc, const char* const* argv, Options& options, int outFd, int errFd) {
    CLI::App app{"Figures of a Typtra keystroke log: what was typed, how fast, where the typist "
                 "paused and revised.",
                 "typvue-stats"};
    bool json = false;
    bool csv = false;
    bool text = false;
    std::string pause = "2";
    auto* jsonFlag = app.add_flag("--json", json, "one JSON object with every figure");
    auto* csvFlag = app.add_flag("--csv", csv, "one CSV row per entry");
    auto* textFlag = app.add_flag("--text", text, "only the text the keystrokes leave, as UTF-8");
    jsonFlag->excludes(csvFlag)->excludes(textFlag);
    csvFlag->excludes(textFlag);
    app.add_option("--pause", pause, "pause threshold in seconds, 0.1 to 3600 (default 2)");
    app.add_option("--svg", options.svgPath, "write the session as a process graph to FILE (- for standard output)")
        ->type_name("FILE");
    app.set_version_flag("--version", "typvue-stats " TYPVUE_VERSION);
    app.add_option("LOGFILE", options.logPath, "the log; - for standard input")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        say(outFd, app.help());
        return 0;
    } catch (const CLI::CallForVersion&) {
        say(outFd, std::string("typvue-stats " TYPVUE_VERSION "\n"));
        return 0;
    } catch (const CLI::ParseError& error) {
        say(errFd, std::string("typvue-stats: ") + error.what() +
                       " (see 'typvue-stats --help')\n");
        return 2;
    }
    if (!parsePause(pause, options.pauseSeconds)) {
        say(errFd, "typvue-stats: --pause takes a number of seconds from 0.1 to 3600, not '" +
                       pause + "' (see 'typvue-stats --help')\n");
        return 2;
    }
    options.format = json ? Format::json : csv ? Format::csv : text ? Format::text : Format::summary;
    const bool anotherFormat = json || csv || text;
    if (options.svgPath == "-" && anotherFormat) {
        say(errFd, "typvue-stats: --svg - and another format cannot both have standard output "
                   "(see 'typvue-stats --help')\n");
        return 2;
    }
    if (!options.svgPath.empty() && !anotherFormat) {
        options.format = Format::none;
    }
    return -1;
}

int openLog(const std::string& path) {
    if (path == "-") {
        return 0;
    }
    return openLogFile(path.c_str());
}

std::string openError(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return "Is a directory";
    }
    return std::strerror(errno);
}

} // namespace

int runStats(int argc, const char* const* argv, int outFd, int errFd) {
    Options options;
    if (const int status = parseCommandLine(argc, argv, options, outFd, errFd); status >= 0) {
        return status;
    }
    errno = 0;
    const int fd = openLog(options.logPath);
    if (fd < 0) {
        say(errFd, "typvue-stats: cannot open '" + options.logPath + "': " +
                       openError(options.logPath) + "\n");
        return 1;
    }

    std::vector<char> block(65536);
    auto reader = std::make_unique<LogReader>();
    reader->fd = fd;
    reader->block = block;
    auto analysis = std::make_unique<SessionAnalysis>();
    auto out = std::make_unique<OutputBuffer>();
    out->fd = outFd;

    const bool drawing = !options.svgPath.empty();
    auto graph = drawing ? std::make_unique<ProcessGraph>() : nullptr;
    CsvTable table{.out = out.get()};
    const PipelineConsumers consumers{.graph = graph.get(),
                                      .table = options.format == Format::csv ? &table : nullptr};
    const AnalysisOptions analysisOptions{.pauseThresholdSeconds = options.pauseSeconds,
                                          .keepSegments = options.format == Format::json,
                                          .slices = options.format == Format::json ? defaultSlices : 0};
    (void)runPipeline(*reader, analysisOptions, consumers, *analysis);
    if (fd != 0) {
        closeLogFile(fd);
    }
    int status = 0;
    if (drawing) {
        const int svgFd = options.svgPath == "-" ? outFd : createOutputFile(options.svgPath.c_str());
        if (svgFd < 0) {
            say(errFd, "typvue-stats: cannot write '" + options.svgPath + "': " + std::strerror(errno) + "\n");
            status = 1;
        } else {
            auto svg = std::make_unique<OutputBuffer>();
            svg->fd = svgFd;
            writeProcessGraph(*svg, *analysis, *graph);
            flush(*svg);
            if (svg->failed) {
                say(errFd, "typvue-stats: cannot write '" + options.svgPath + "'\n");
                status = 1;
            }
            if (svgFd != outFd) {
                closeLogFile(svgFd);
            }
        }
    }
    switch (options.format) {
    case Format::json: writeJson(*out, *analysis); break;
    case Format::text: writeTextOnly(*out, *analysis); break;
    case Format::summary: writeSummary(*out, *analysis, platformLineEnd); break;
    case Format::csv:
    case Format::none: break;
    }
    flush(*out);

    if (reader->failed) {
        say(errFd, "typvue-stats: reading '" + options.logPath +
                       "' failed; the figures cover the log up to there\n");
        status = 1;
    }
    if (out->failed) {
        say(errFd, "typvue-stats: cannot write the output\n");
        status = 1;
    }
    return status;
}

} // namespace typvue
