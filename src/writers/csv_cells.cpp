#include "writers/csv_cells.h"

#include "clock/clock_text.h"
#include "writers/number_text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace typvue {

namespace {

// A spreadsheet would take the cell for a formula.
bool formulaLike(std::string_view text) {
    constexpr std::string_view formulaStarts = "=+-@\t\r";
    return !text.empty() && formulaStarts.find(text[0]) != std::string_view::npos;
}

} // namespace

char* putCsvFieldAt(char* p, std::string_view utf8) {
    // A plain loop: find_first_of searches the four bytes once for every byte of the field.
    if (std::none_of(utf8.begin(), utf8.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        std::memcpy(p, utf8.data(), utf8.size());
        return p + utf8.size();
    }
    *p++ = '"';
    for (const char c : utf8) {
        if (c == '"') {
            *p++ = '"';
        }
        *p++ = c;
    }
    *p++ = '"';
    return p;
}

std::string csvUtf8Cell(std::string_view utf8) {
    // The apostrophe goes inside any quotes, and never needs them itself.
    const std::string guarded = formulaLike(utf8) ? "'" + std::string(utf8) : std::string(utf8);
    std::string cell(guarded.size() * 2 + 2, '\0');
    cell.resize(static_cast<std::size_t>(putCsvFieldAt(cell.data(), guarded) - cell.data()));
    return cell;
}

void putCsvText(OutputBuffer& out, const CharacterTable& characters, std::string_view bytes) {
    put(out, csvUtf8Cell(utf8Of(characters, bytes)));
}

void putCsvCount(OutputBuffer& out, std::uint64_t value) {
    char* at = room(out, numberRoom);
    out.used += static_cast<std::size_t>(putDecimal(at, value) - at);
}

void putCsvNumber(OutputBuffer& out, double value) {
    char* at = room(out, numberRoom);
    out.used += static_cast<std::size_t>(putRoundTrip(at, value) - at);
}

void putCsvFigure(OutputBuffer& out, const FigureValue& value) {
    switch (value.kind) {
    case FigureValue::Kind::none: return;
    case FigureValue::Kind::count: putCsvCount(out, value.count); return;
    case FigureValue::Kind::number: putCsvNumber(out, value.number); return;
    case FigureValue::Kind::time: put(out, value.text); return;
    case FigureValue::Kind::text: put(out, csvUtf8Cell(value.text)); return;
    // No table holds the whole text, a family of counts or an absent figure in a cell.
    case FigureValue::Kind::finalText:
    case FigureValue::Kind::counts:
    case FigureValue::Kind::absent: return;
    }
}

} // namespace typvue
