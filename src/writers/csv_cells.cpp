#include "writers/csv_cells.h"

#include "session/cp437.h"

#include <string>

namespace typvue {

void putCsvText(OutputBuffer& out, std::string_view cp437) {
    constexpr std::string_view formulaStarts = "=+-@\t\r";
    const bool formula = !cp437.empty() && formulaStarts.find(cp437[0]) != std::string_view::npos;
    // The bytes that ask for quotes are ASCII, the same in code page 437 and in UTF-8.
    const bool quoted = cp437.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) {
        put(out, '"');
    }
    if (formula) {
        put(out, '\'');
    }
    for (const char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            if (c == '"') {
                put(out, '"');
            }
            put(out, c);
        } else {
            std::string utf8; // two or three bytes: no allocation
            appendUtf8(utf8, byte);
            put(out, utf8);
        }
    }
    if (quoted) {
        put(out, '"');
    }
}

} // namespace typvue
