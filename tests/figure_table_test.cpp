// The table of figures against the outputs that walk it: every row is a member of --json, a
// column of --sessions where it has one, and a cell of the page where it has one; and every
// member of --json outside its lists is a row.
#include "csv_rows.h"
#include "key_script.h"
#include "log_bytes.h"
#include "stats_in_process.h"
#include "writers/figure_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace typvue;
using Json = nlohmann::ordered_json;

// Every member of `json` that is no object, as a dotted path, leaving out the lists.
void leaves(const Json& json, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& [name, value] : json.items()) {
        std::string path = prefix;
        path += prefix.empty() ? "" : ".";
        path += name;
        // An object of counts by name may be empty, and is a member all the same.
        if (value.is_object() && !value.empty()) {
            leaves(value, path, out);
        } else if (!value.is_array()) {
            out.push_back(path);
        }
    }
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// An IDFX log: a key, and one at a place no key moved the cursor to.
constexpr std::string_view idfxLog =
    "<?xml version=\"1.0\"?><log><meta><entry><key>__LogProgramVersion</key><value>v</value></entry></meta>"
    "<event id=\"0\" type=\"keyboard\"><part type=\"wordlog\"><position>0</position><documentLength>1"
    "</documentLength></part><part type=\"winlog\"><startTime>10</startTime><endTime>11</endTime><key>VK_A</key>"
    "<value>a</value></part></event>"
    "<event id=\"1\" type=\"keyboard\"><part type=\"wordlog\"><position>0</position><documentLength>2"
    "</documentLength></part><part type=\"winlog\"><startTime>20</startTime><endTime>21</endTime><key>VK_B</key>"
    "<value>b</value></part></event></log>";

std::vector<std::string> logs() {
    return {support::scriptLog("Hello{P50} world{#note}{BS}d{P90}{CHOME}X{P40}{END}. Yes!\n{P60}No"),
            support::scriptLog(""), support::logHeader(2, 3, 1999, 100, "x"), std::string(idfxLog)};
}

TEST(FigureTable, EveryRowIsInTheJsonInOrderAndNothingElseIs) {
    for (const std::string& log : logs()) {
        const Json json = Json::parse(support::runStatsOn(log, {"--json"}).out);
        std::vector<std::string> members;
        leaves(json, "", members);
        // A Typtra log has none of the figures of a log that follows the document.
        const bool follows = log.starts_with("<?xml");
        std::vector<std::string> rows;
        for (const Figure& figure : figureTable()) {
            if (follows || !figure.followsDocumentOnly) {
                rows.push_back(figure.path);
            }
        }
        EXPECT_EQ(members, rows) << "the JSON's members, in their order, are the table's rows";
    }
}

TEST(FigureTable, EveryColumnIsInTheSessionsHeaderAtItsPlace) {
    for (const std::string& log : logs()) {
        const auto rows = support::csvRows(support::runStatsOn(log, {"--sessions"}).out);
        ASSERT_EQ(rows.size(), 2u);
        const std::vector<std::string>& header = rows[0];
        std::size_t columns = 0;
        for (const Figure& figure : figureTable()) {
            if (figure.column.empty()) {
                EXPECT_EQ(figure.columnAt, 0u) << figure.path;
                continue;
            }
            ++columns;
            ASSERT_LT(figure.columnAt, header.size()) << figure.path;
            EXPECT_EQ(header[figure.columnAt], figure.column) << figure.path;
        }
        // file, the figures' columns and readError.
        EXPECT_EQ(header.size(), columns + 2);
        EXPECT_EQ(header[readErrorColumnAt], "readError");
        EXPECT_EQ(rows[1].size(), header.size());
    }
}

TEST(FigureTable, EveryPageRowIsOneCellOfThePage) {
    for (const std::string& log : logs()) {
        const std::string page = support::runStatsOn(log, {"--html", "-"}).out;
        std::size_t cells = 0;
        for (const Figure& figure : figureTable()) {
            const std::size_t found = countOf(page, "data-figure=\"" + figure.path + "\"");
            EXPECT_EQ(found, figure.page == PageTable::none ? 0u : 1u) << figure.path;
            cells += figure.page == PageTable::none ? 0 : 1;
        }
        EXPECT_EQ(countOf(page, "data-figure=\""), cells);
    }
}

// The table's own shape: paths once each, one JSON object's rows together, the places in
// --sessions and on the page each held once.
TEST(FigureTable, PathsAndPlacesAreEachOnce) {
    std::set<std::string> paths;
    std::set<std::string> closed; // objects whose rows have ended
    std::string previousObject;
    std::set<std::uint32_t> columns;
    std::set<std::pair<int, std::uint32_t>> places;
    for (const Figure& figure : figureTable()) {
        EXPECT_TRUE(paths.insert(figure.path).second) << figure.path;
        const std::string object = figure.path.substr(0, figure.path.rfind('.') + 1);
        if (object != previousObject) {
            // Every object the last row was in and this one is not has ended.
            for (std::size_t dot = previousObject.find('.'); dot != std::string::npos;
                 dot = previousObject.find('.', dot + 1)) {
                const std::string outer = previousObject.substr(0, dot + 1);
                if (!object.starts_with(outer)) {
                    closed.insert(outer);
                }
            }
            for (std::size_t dot = object.find('.'); dot != std::string::npos; dot = object.find('.', dot + 1)) {
                EXPECT_FALSE(closed.contains(object.substr(0, dot + 1))) << figure.path << " opens an object again";
            }
            previousObject = object;
        }
        if (!figure.column.empty()) {
            EXPECT_TRUE(columns.insert(figure.columnAt).second) << figure.path;
        }
        if (figure.page != PageTable::none) {
            EXPECT_GT(figure.pageAt, 0u) << figure.path;
            EXPECT_TRUE(places.insert({static_cast<int>(figure.page), figure.pageAt}).second) << figure.path;
        }
        EXPECT_FALSE(figure.label.empty()) << figure.path;
    }
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.begin(), 1u);
    // readError's column is no figure's; the figures' fill every other.
    EXPECT_FALSE(columns.contains(readErrorColumnAt));
    EXPECT_EQ(*columns.rbegin(), columns.size() + 1) << "the columns leave no gap but readError's";
    EXPECT_EQ(&figureAt("no.such.figure"), &figureAt("nor.this")) << "a missing path has one fallback";
    EXPECT_TRUE(figureAt("no.such.figure").path.empty());
}

} // namespace
