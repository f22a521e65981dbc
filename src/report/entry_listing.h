#pragma once

#include "log/log_reader.h"
#include "report/console.h"

namespace typvue {

// Lists every entry of the log, in file order, until the log ends: one 77-column line per
// keystroke and a block per comment.
void writeEntryListing(LogReader& log, Console& console);

} // namespace typvue
