#pragma once

#include "report/console.h"

namespace typvue {

// Exit statuses of a run.
inline constexpr int exitReportWritten = 0;
// The log could not be opened or was cut short by a failed read, or the report could not be
// written.
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;

// The whole run: banner, argument check, title block, header section, entry listing.
// Only argv[1] is used; it is a path even when it starts with a dash or a slash.
int runReport(int argc, const char* const* argv, Console& console);

} // namespace typvue
