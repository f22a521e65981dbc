// CSV cells shared by every table typvue-stats writes.
#pragma once

#include "writers/output_buffer.h"

#include <string>
#include <string_view>

namespace typvue {

// A text from the log, or typed into it, as one RFC 4180 cell in UTF-8. One that a
// spreadsheet would take for a formula (a leading =, +, -, @, tab or CR) gets a leading
// apostrophe, so opening the file runs nothing; the JSON keeps texts exact.
void putCsvText(OutputBuffer& out, std::string_view cp437);
// The cell of a text that is UTF-8 already, such as a path, by the same rules.
std::string csvUtf8Cell(std::string_view utf8);

} // namespace typvue
