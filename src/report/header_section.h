#pragma once

#include "log/log_reader.h"
#include "report/console.h"

namespace typvue {

// Writes who created the log and when, then the column heading. Leaves the log at its first
// entry.
void writeHeaderSection(LogReader& log, Console& console);

} // namespace typvue
