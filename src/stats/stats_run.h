#pragma once

#include "run/run_policy.h"

namespace typvue {

// The whole typvue-stats run: command line, reading the log, analysis and output. Returns
// the exit status: 0 done, 1 the log could not be read or the output not written, 2 a usage
// error.
ExitStatus runStats(int argc, const char* const* argv, int outFd, int errFd);

} // namespace typvue
