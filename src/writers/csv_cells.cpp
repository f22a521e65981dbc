#include "writers/csv_cells.h"

#include "session/cp437.h"

#include <string>

namespace typvue {

namespace {

// A spreadsheet would take the cell for a formula.
bool formulaLike(std::string_view text) {
    constexpr std::string_view formulaStarts = "=+-@\t\r";
    return !text.empty() && formulaStarts.find(text[0]) != std::string_view::npos;
}

// The bytes that ask for quotes are ASCII, the same in code page 437 and in UTF-8.
bool needsQuotes(std::string_view text) {
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

void putCsvText(OutputBuffer& out, std::string_view cp437) {
    const bool quoted = needsQuotes(cp437);
    if (quoted) {
        put(out, '"');
    }
    if (formulaLike(cp437)) {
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

std::string csvUtf8Cell(std::string_view utf8) {
    const bool quoted = needsQuotes(utf8);
    std::string cell;
    cell.reserve(utf8.size() + 3);
    if (quoted) {
        cell += '"';
    }
    if (formulaLike(utf8)) {
        cell += '\'';
    }
    for (const char c : utf8) {
        if (c == '"') {
            cell += '"';
        }
        cell += c;
    }
    if (quoted) {
        cell += '"';
    }
    return cell;
}

} // namespace typvue
