// Checks that a report body (from "   Log created by " on) has the shape the log calls for:
// the creator and comment texts exactly as the file holds them, every keystroke line 77
// bytes with its fixed columns, and nothing missing or extra. Names and time values are not
// checked, only their form.
#pragma once

#include <string>
#include <string_view>

namespace report_shape {

// Returns an empty string when `body` fits `log`, otherwise what is wrong and where.
std::string checkBody(std::string_view log, std::string_view body);

} // namespace report_shape
