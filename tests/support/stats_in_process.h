// typvue-stats run inside the test process on a log, as a command line would run it: no
// process start per case.
#pragma once

#include "run/run_policy.h"

#include <string>
#include <string_view>
#include <vector>

namespace support {

struct InProcessRun {
    typvue::ExitStatus status;
    std::string out;
    std::string err;
};

// Writes `log` to a temporary file and runs typvue-stats with `options` and that file.
InProcessRun runStatsOn(std::string_view log, std::vector<std::string> options);
// The same, the log's path in standard output, which the graph and the page show, made "LOG",
// so that the outputs of two logs compare.
InProcessRun runStatsOnNamed(std::string_view log, std::vector<std::string> options);
// Runs typvue-stats with `args` as its whole command line after the program's name.
InProcessRun runStatsWith(std::vector<std::string> args);

} // namespace support
