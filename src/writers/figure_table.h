// The figures of a session, one row each: where --json puts it, its --sessions column, its
// label for people, its unit and how to get its value from the analysis. Every output that
// writes figures walks this table, so a new figure is a row here and its computation in the
// analysis. The names of the pause locations, the key classes and the burst ends live here
// too, once each.
#pragma once

#include "session/session_analysis.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace typvue {

// A figure's value, as every output writes it in its own form.
struct FigureValue {
    enum class Kind : std::uint8_t {
        none,      // null in JSON, an empty cell, a dash for people
        count,     // a whole number
        number,    // a double
        time,      // a reading of the log's clock, shown as the time of day its text holds
        text,      // UTF-8, the log's texts turned through its character table
        finalText, // the analysis' text, which a writer takes chunk by chunk
        counts,    // counts by name, an object in JSON
        absent,    // a figure the log cannot have (one a Typtra log never records): left out
    };
    Kind kind = Kind::none;
    std::uint64_t count = 0;
    double number = 0;
    std::uint32_t ticks = 0;
    std::string text;
    std::vector<std::pair<std::string, std::uint64_t>> counts;
};

// What a figure's value is worked out from: the analysis and the figures derived at its end.
struct FigureInput {
    const SessionAnalysis& analysis;
    const SessionFigures& figures;
    // Each location's and place's statistics, worked out when a row first asks for them: the
    // ten rows of a location read the same histogram.
    mutable std::array<std::optional<PauseStatistics>, pauseLocationCount + pausePlaceCount> statistics{};
};

// The page's tables of figures.
enum class PageTable : std::uint8_t { none, figures, locations, revisions };

struct Figure {
    std::string path;        // the --json member, its objects' names before it, dot-separated
    std::string column;      // the --sessions column, empty for none
    std::string_view label;  // for people
    std::string_view unit;   // for people, empty for none
    std::uint32_t columnAt;  // the column's place in --sessions after `file`, from 1
    PageTable page;          // the page's table that shows it, if any
    std::uint32_t pageAt;    // its place in that table, from 1
    std::size_t item;        // which location or key class a row of a family is for
    FigureValue (*value)(const FigureInput& input, std::size_t item);
    // Only a log that follows the document has it (where the cursor stood before each key, and
    // what else the logger saw); for any other log it is left out.
    bool followsDocumentOnly = false;

    FigureValue of(const FigureInput& input) const {
        if (followsDocumentOnly && !input.analysis.followsDocument()) {
            return {.kind = FigureValue::Kind::absent};
        }
        return value(input, item);
    }
};

// Every figure, in the order --json writes them; the rows of one JSON object are together.
std::span<const Figure> figureTable();
// The figures with a --sessions column, in the columns' order.
std::span<const Figure* const> sessionsFigures();
// The figures of one of the page's tables, in its order.
std::span<const Figure* const> pageFigures(PageTable table);
// The row at `path`; a path the table lacks is the program's own mistake, and gives a row
// whose value is none.
const Figure& figureAt(std::string_view path);
inline FigureValue figureValue(std::string_view path, const FigureInput& input) {
    return figureAt(path).of(input);
}
// The label and its unit, as a table's heading cell shows them: "Typing time (s)".
std::string labelWithUnit(const Figure& figure);

// The pause locations' names: for machines (JSON, the tables), for people (the summary), and
// whether --sessions has a column of the location's pauses.
struct PauseLocationNames {
    PauseLocation location;
    std::string_view name;
    std::string_view people;
    bool sessionsColumn;
};
std::span<const PauseLocationNames> pauseLocationNames();
std::string_view pauseLocationName(PauseLocation location);

// The places' names, for machines and for people.
struct PausePlaceNames {
    PausePlace place = PausePlace::other;
    std::string_view name;
    std::string_view people;
};
std::span<const PausePlaceNames> pausePlaceNames();
std::string_view pausePlaceName(PausePlace place);

std::string_view burstEndName(BurstEnd end);

// The --sessions column of readError, which is no figure: the figures' columns before it and
// after it stand on either side.
inline constexpr std::uint32_t readErrorColumnAt = 37;

} // namespace typvue
