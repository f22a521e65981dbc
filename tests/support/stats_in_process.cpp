/*
 * Calls runStats in this process with scratch files for its two output descriptors, then reads
 * both back; a log given as bytes goes through a temporary file whose path becomes the last
 * argument.
 */
#include "stats_in_process.h"

#include "stats/stats_run.h"
#include "temp_files.h"

#include <cstdio>
#include <utility>

namespace support {

InProcessRun runStatsWith(std::vector<std::string> args) {
    // Opened once and reused by later calls, which is why both are emptied before each run and why
    // runs must not overlap.
    static const int outFd = scratchFile();
    static const int errFd = scratchFile();
    args.insert(args.begin(), "typvue-stats");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    // argv borrows the strings' storage, so args must stay unchanged from here until runStats
    // returns.
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    resetFile(outFd);
    resetFile(errFd);
    const typvue::ExitStatus status = typvue::runStats(static_cast<int>(argv.size()), argv.data(), outFd, errFd);
    return {status, contentsOf(outFd), contentsOf(errFd)};
}

InProcessRun runStatsOn(std::string_view log, std::vector<std::string> options) {
    const std::string logPath = writeTempFile(log);
    options.push_back(logPath);
    InProcessRun run = runStatsWith(std::move(options));
    std::remove(logPath.c_str());
    return run;
}

InProcessRun runStatsOnNamed(std::string_view log, std::vector<std::string> options) {
    const std::string logPath = writeTempFile(log);
    options.push_back(logPath);
    InProcessRun run = runStatsWith(std::move(options));
    std::remove(logPath.c_str());
    // Resuming at the replaced spot keeps the scan moving forward; err keeps the real path.
    for (std::size_t at = run.out.find(logPath); at != std::string::npos; at = run.out.find(logPath, at)) {
        run.out.replace(at, logPath.size(), "LOG");
    }
    return run;
}

} // namespace support
