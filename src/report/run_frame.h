#pragma once

#include "report/console.h"
#include "run/run_policy.h"

namespace typvue {

// The whole run: banner, argument check, title block, header section, entry listing.
// Only argv[1] is used; it is a path even when it starts with a dash or a slash.
ExitStatus runReport(int argc, const char* const* argv, Console& console);

} // namespace typvue
