#pragma once

#include "log/log_reader.h"
#include "report/console.h"

#include <string_view>

namespace typvue {

// The column heading and its rule, both as wide as a keystroke line.
inline constexpr std::string_view columnHeading =
    "   Keystroke                     Scan Code      ASCII Value       Time       ";
inline constexpr std::string_view columnRule =
    "   ---------                     ---------      -----------       -----------";

// Writes who created the log and when, then the column heading. Leaves the log at its first
// entry.
void writeHeaderSection(LogReader& log, Console& console);

} // namespace typvue
