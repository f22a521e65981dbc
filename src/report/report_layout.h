// The layout of a report line: one place for its width, its columns and the heading above
// them.
#pragma once

#include "clock/clock_text.h"
#include "keys/key_names.h"

#include <cstddef>
#include <string_view>

namespace typvue {

inline constexpr std::size_t lineWidth = 77;

// Where each field of a keystroke line starts; everything between them stays blank.
inline constexpr std::size_t nameColumn = 3;
inline constexpr std::size_t scanCodeColumn = 36;
inline constexpr std::size_t asciiColumn = 52;
inline constexpr std::size_t timeColumn = 66;
// Two hexadecimal digits and an "h", as in 1Ch.
inline constexpr std::size_t hexFieldWidth = 3;

inline constexpr std::string_view columnHeading =
    "   Keystroke                     Scan Code      ASCII Value       Time       ";
inline constexpr std::string_view columnRule =
    "   ---------                     ---------      -----------       -----------";

static_assert(columnHeading.size() == lineWidth && columnRule.size() == lineWidth);
static_assert(nameColumn + keyNameWidth <= scanCodeColumn);
static_assert(scanCodeColumn + hexFieldWidth <= asciiColumn);
static_assert(asciiColumn + hexFieldWidth <= timeColumn);
static_assert(timeColumn + timeTextWidth == lineWidth);
// Each field sits under its title's dashes, and each title over them.
static_assert(columnHeading.substr(nameColumn, 9) == "Keystroke");
static_assert(columnHeading.substr(33, 9) == "Scan Code" && columnRule.substr(33, 9) == "---------");
static_assert(columnHeading.substr(48, 11) == "ASCII Value" &&
              columnRule.substr(48, 11) == "-----------");
static_assert(columnHeading.substr(timeColumn, 4) == "Time");
static_assert(columnRule.substr(nameColumn, 9) == "---------");
static_assert(columnRule.substr(scanCodeColumn, hexFieldWidth) == "---");
static_assert(columnRule.substr(asciiColumn, hexFieldWidth) == "---");
static_assert(columnRule.substr(timeColumn, timeTextWidth) == "-----------");

} // namespace typvue
