#include "stats_in_process.h"

#include "stats/stats_run.h"
#include "temp_files.h"

#include <cstdio>

namespace support {

InProcessRun runStatsOn(std::string_view log, std::vector<std::string> options) {
    static const int outFd = scratchFile();
    static const int errFd = scratchFile();
    const std::string logPath = writeTempFile(log);
    options.insert(options.begin(), "typvue-stats");
    options.push_back(logPath);
    std::vector<const char*> argv;
    argv.reserve(options.size());
    for (const std::string& o : options) {
        argv.push_back(o.c_str());
    }
    resetFile(outFd);
    resetFile(errFd);
    const typvue::ExitStatus status = typvue::runStats(static_cast<int>(argv.size()), argv.data(), outFd, errFd);
    std::remove(logPath.c_str());
    return {status, contentsOf(outFd), contentsOf(errFd)};
}

} // namespace support
