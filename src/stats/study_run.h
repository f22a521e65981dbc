// typvue-stats over a study: many logs in one run, analysed by a fixed pool of workers and
// written in the order they were named.
#pragma once

#include "run/run_policy.h"
#include "stats/log_input.h"
#include "writers/measure_tables.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace typvue {

struct OutputRow;

struct StudyOptions {
    const OutputRow* output = nullptr; // its row in the registry; one that takes a study
    TableKind table = TableKind::entries;
    double pauseSeconds = 0;
    std::uint32_t slices = 0;
    std::uint64_t untilEntry = UINT64_MAX; // each log's first entries only
    unsigned jobs = 1;
    bool progress = true; // on a terminal, when the study has more than one log
    std::vector<std::string> arguments; // files, folders and at most one "-"
    std::optional<LogFormat> format;    // every log's, when the command line gives it
    // The thresholds after the first, when there are several: each log's output is then
    // written once a threshold, each row with its threshold after its file.
    std::vector<double> laterPauses;
    // --html for a study: the folder that takes each log's page and the study's index.html,
    // and the output's row; none when empty. The output above may then be none.
    std::string pageFolder;
    const OutputRow* pages = nullptr;
    // For tests: called by the worker as it opens each log, by its place in the study. What it
    // throws is a failure of that log.
    std::function<void(std::size_t)> beforeEachLog;
};

// Finds the logs the arguments name, analyses them and writes their output. Returns failed
// when any log could not be opened or read, or the output not written.
ExitStatus runStudy(const StudyOptions& options, int outFd, int errFd);

// Shared with the single log's run, so that both say things alike.
void say(int fd, const std::string& text);
// A file name as a message shows it: quoted, its control bytes made visible.
std::string quotedName(const std::string& path);

} // namespace typvue
