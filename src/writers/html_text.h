// What the HTML pages share: text escaped for markup, a figure's JSON and the numbers people
// read, and the head that keeps a page off every network.
#pragma once

#include "writers/figure_table.h"

#include <string>
#include <string_view>

namespace typvue {

// A text of the program's own, UTF-8 already: only the markup characters change.
std::string htmlOfUtf8(std::string_view utf8);

// JSON for a script element: ASCII only, so no line or paragraph separator ends a string in a
// script, and with the characters that could end the element or open markup as escapes, and a
// quote inside a string too, so that a log's quotes show nowhere as quotes. `json` is ASCII
// JSON, every non-ASCII character an escape already.
std::string scriptSafe(std::string_view json);

// A text as a JSON string for a script element: what scriptSafe makes of the text's ASCII-only
// JSON, its invalid UTF-8 as U+FFFD.
std::string scriptString(std::string_view utf8);

// A figure as --json writes it, in ASCII.
std::string figureJson(const FigureValue& value);

// A number for people: at most three decimals, fewer as it grows, so that a column reads at a
// glance. Seconds keep two decimals at least, the clock's hundredths: 112.60 s, 0.220 s; other
// figures keep four significant digits, 173.7 per minute, and one decimal at least.
std::string readableNumber(double value, std::string_view unit);

// What a reader sees of a figure's value: a string unquoted, a number rounded, null as a dash.
std::string figureShown(const Figure& figure, const FigureValue& value);

// No request, no form post and no <base>, even on a page changed by hand. navigate-to would
// stop navigation too, but Chromium does not know it and logs an error for it.
inline constexpr std::string_view pageSecurityPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; form-action 'none'; "
    "base-uri 'none'\"/>\n";

} // namespace typvue
