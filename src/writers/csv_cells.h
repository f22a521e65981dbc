// Every kind of CSV cell typvue-stats writes, for all its tables.
#pragma once

#include "log/log_characters.h"
#include "writers/figure_table.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace typvue {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
// Writes at `p`, which needs room for twice the field's length and two more bytes, and returns
// the end. For the program's own texts, such as key names, which no spreadsheet runs.
char* putCsvFieldAt(char* p, std::string_view utf8);
// A text from the log, or typed into it, as one cell in UTF-8. One that a spreadsheet would
// take for a formula (a leading =, +, -, @, tab or CR) gets a leading apostrophe, so opening
// the file runs nothing; the JSON keeps texts exact.
void putCsvText(OutputBuffer& out, const CharacterTable& characters, std::string_view bytes);
// The cell of a text that is UTF-8 already, such as a path, by the same rules.
std::string csvUtf8Cell(std::string_view utf8);
// A count in decimal.
void putCsvCount(OutputBuffer& out, std::uint64_t value);
// Any other number, as printf's %.17g writes it, which reads back the same double.
void putCsvNumber(OutputBuffer& out, double value);
// A figure by its kind: none is an empty cell, a time of day its HH:MM:SS.hh, a text as above.
void putCsvFigure(OutputBuffer& out, const FigureValue& value);

} // namespace typvue
