// The report a log must produce, built from the log's bytes by the test side's own rules:
// exact integer time arithmetic, columns placed by hand, and a shape check that needs no
// key names at all.
#pragma once

#include "log_bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// The column heading and its rule with their line breaks, as the header section ends.
inline constexpr std::string_view columnLines =
    "   Keystroke                     Scan Code      ASCII Value       Time       \r\n"
    "   ---------                     ---------      -----------       -----------\r\n\r\n";

// The time of day of `tickCount` by exact integer arithmetic:
// hundredths since midnight = floor(tickCount * 100 / 18.20648193).
std::string exactTimeText(std::uint32_t tickCount);

// A keystroke line assembled from its columns: name padded to 24 from column 3, scan code at
// 36, ASCII value at 52, time at 66, blanks elsewhere.
std::string keyLine(std::string_view name, std::string_view scanCode, std::string_view ascii,
                    std::string_view time);

// The name a test expects for a keystroke word.
using NameOf = std::string (*)(std::uint16_t keyWord);

// The report body (from "   Log created by " on) of any byte string read as a log.
// Exact for times of day below 100 hours, which is every count these tests use.
std::string expectedBody(std::string_view log, NameOf nameOf);

// The names of the keys in `sampleLog` and the logs made from it: Esc, and Unknown for the rest.
std::string sampleName(std::uint16_t keyWord);

// The body of `sampleLog`.
std::string sampleReportBody();

// Returns an empty string when `body` has the shape `log` calls for: the creator and comment
// texts exactly as the file holds them, every keystroke line 77 bytes with its fixed columns,
// nothing missing or extra. Names and time values are checked only for their form.
std::string checkBody(std::string_view log, std::string_view body);

} // namespace support
