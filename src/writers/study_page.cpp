/*
 * Builds a study's index page as one HTML document: totals over the logs, histograms across the
 * sessions, and a table with one row a log that the page's own script sorts and filters.
 * studyIndexRow reduces a log's figures to a finished table row, the numbers to plot and the
 * numbers to add up; addToStudyIndex folds that into the StudyIndex; writeStudyIndex writes the
 * page once the logs are in. Plots, totals and columns are matched by position alone, so the
 * collecting side and the writing side must walk plots(), totalledColumns and sessionsFigures() in
 * the same order.
 */
#include "writers/study_page.h"

#include "writers/figure_table.h"
#include "writers/html_text.h"
#include "writers/number_text.h"
#include "writers/path_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace typvue {

namespace {

// Marks a figure without a number. The plots leave such a session out and the totals count it as
// 0. NaN never equals itself, so test for it with std::isnan or std::isfinite, not with ==.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// The --sessions columns the study adds up: counts and times that sum across sessions.
constexpr std::array<std::string_view, studyTotals> totalledColumns{
    "keystrokes", "comments",  "typingSeconds",     "activeSeconds", "pauses",     "pauseSeconds",
    "bursts",     "textKeys",  "backspaces",        "deletes",       "navigation", "other",
    "unknown",    "removedCharacters", "characters", "lines",        "pBursts",    "rBursts",
    "deletions",  "insertions", "wordsTyped",       "wordsKept"};

// Searches by column name, which is a different key from the dotted path that plots() hands to
// figureAt. The list holds pointers, so the iterator is dereferenced twice to reach the figure.
const Figure& sessionsColumn(std::string_view column) {
    const auto figures = sessionsFigures();
    const auto found = std::find_if(figures.begin(), figures.end(),
                                    [column](const Figure* figure) { return figure->column == column; });
    return found != figures.end() ? **found : figureAt(column); // else the program's own mistake: none
}

// The figure is borrowed, not owned. The title is plain text and is escaped only when
// writeHistogram writes it.
struct Plot {
    const Figure* figure;
    std::string title;
};

// Changes only an ASCII small letter: a first byte that belongs to a longer UTF-8 character is
// outside a to z and stays as it is.
std::string withUpperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// What the study plots: the sessions' speed, their pause time at each location, their mean
// P-burst and their product/process ratio.
const std::vector<Plot>& plots() {
    // Made on the first call and kept until the program ends, so the reference handed out stays
    // valid. A plot's position is its slot: studyIndexRow stores a value at the same index that
    // writeStudyIndex reads back, and both stop at studyPlots, so a plot beyond that limit is
    // neither collected nor drawn.
    static const std::vector<Plot> made = [] {
        std::vector<Plot> list;
        const auto add = [&list](std::string_view path, std::string title) {
            list.push_back({&figureAt(path), std::move(title)});
        };
        add("keystrokesPerMinute", labelWithUnit(figureAt("keystrokesPerMinute")));
        for (const PauseLocationNames& location : pauseLocationNames()) {
            const std::string path = "pauseLocations." + std::string(location.name) + ".pauseSeconds";
            // A location whose pause time has no column in the sessions table gets no plot, and
            // the plots after it move up a slot.
            if (!figureAt(path).column.empty()) {
                add(path, withUpperFirst(labelWithUnit(figureAt(path))) + ", " + std::string(location.people));
            }
        }
        add("productionBursts.meanPauseBurstCharacters",
            labelWithUnit(figureAt("productionBursts.meanPauseBurstCharacters")));
        add("productProcessRatio", labelWithUnit(figureAt("productProcessRatio")));
        return list;
    }();
    return made;
}

// Anything but a count or a number, an absent value or a text for instance, becomes noValue rather
// than 0, so the caller decides what a missing value means.
double numberOf(const FigureValue& value) {
    switch (value.kind) {
    case FigureValue::Kind::count: return static_cast<double>(value.count);
    case FigureValue::Kind::number: return value.number;
    default: return noValue;
    }
}

// A cell of the table: what people read, and the exact value in its title when that differs,
// which is also what the rows sort by.
void putCell(std::string& row, const Figure& figure, const FigureValue& value) {
    // These bytes are the en dash, U+2013, in UTF-8. The script's key function takes that very
    // character for an empty cell and sorts it last, so the two must change together.
    if (value.kind == FigureValue::Kind::absent) {
        row += "<td>\xE2\x80\x93</td>";
        return;
    }
    const bool isNumber = value.kind == FigureValue::Kind::count || value.kind == FigureValue::Kind::number;
    if (isNumber) {
        // A number's texts hold no markup character: digits, a point, a sign, an exponent, a dash.
        const std::string shown = figureShown(figure, value);
        const std::string json = figureJson(value);
        // The script reads the title first and falls back on the cell's text. A cell that shows
        // 12.3 for an exact 12.34 therefore sorts by 12.34, and one whose two texts agree needs no
        // title.
        if (json == shown) {
            row += "<td>";
        } else {
            row += "<td title=\"";
            row += json;
            row += "\">";
        }
        row += shown;
        row += "</td>";
        return;
    }
    // A text is what it shows.
    row += "<td>";
    // Unlike a number, a text may hold markup characters, so it has to be escaped.
    row += htmlOfUtf8(figureShown(figure, value));
    row += "</td>";
}

// The ids and classes here must match those writeStudyIndex writes. The sort arrows follow the
// aria-sort attribute that the script sets on one header at a time. The sticky header works inside
// .wide, which is the box that scrolls because of its overflow and maximum height.
constexpr std::string_view indexStyle = R"(body { font-family: sans-serif; margin: 1.5em auto; max-width: 1400px; padding: 0 1em; color: #222222; }
h1 { font-size: 1.4em; overflow-wrap: anywhere; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #cccccc; }
table { border-collapse: collapse; }
th, td { padding: 0.15em 0.6em; border-bottom: 1px solid #eeeeee; text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
#totals { display: block; width: 100%; }
#totals tbody { display: grid; grid-template-columns: repeat(auto-fill, minmax(17em, 1fr)); column-gap: 2em; }
#totals tr { display: flex; justify-content: space-between; border-bottom: 1px solid #eeeeee; }
#totals th, #totals td { border: none; }
#totals th, #sessions td:first-child, #sessions th:first-child { text-align: left; }
#sessions td:first-child { white-space: normal; overflow-wrap: anywhere; min-width: 12em; }
.wide { max-width: 100%; overflow: auto; max-height: 80vh; }
#sessions thead th { position: sticky; top: 0; background: #ffffff; }
#sessions th button { font: inherit; font-weight: bold; border: none; background: none; padding: 0; cursor: pointer; }
#sessions th[aria-sort="ascending"] button::after { content: " \25B2"; }
#sessions th[aria-sort="descending"] button::after { content: " \25BC"; }
.plots { display: grid; grid-template-columns: repeat(auto-fill, minmax(15em, 1fr)); gap: 1em; }
.plots figure { margin: 0; min-width: 0; }
.plots figcaption { font-size: 0.9em; }
.plots svg { display: block; width: 100%; height: auto; }
.plots rect { fill: #1f5fbf; }
.plots text { font-size: 11px; fill: #444444; }
.plots line { stroke: #888888; }
input[type=search] { font: inherit; max-width: 100%; }
.note { color: #555555; font-style: italic; }
)";

// Sorting by a column's header, empty cells last either way; filtering by file name.
constexpr std::string_view indexScript = R"((function () {
  'use strict';
  var table = document.getElementById('sessions');
  var body = table.tBodies[0];
  var filter = document.getElementById('filter');
  var shown = document.getElementById('shown');
  var key = function (row, column) {
    var cell = row.cells[column];
    var value = cell.title || cell.textContent;
    return value === '\u2013' || value === '' ? null : value;
  };
  var buttons = table.querySelectorAll('thead button');
  Array.prototype.forEach.call(buttons, function (button, column) {
    button.addEventListener('click', function () {
      var rows = Array.prototype.slice.call(body.rows);
      var up = button.parentNode.getAttribute('aria-sort') !== 'ascending';
      var keys = rows.map(function (row) { return key(row, column); });
      var numeric = keys.every(function (k) { return k === null || !isNaN(Number(k)); });
      var order = rows.map(function (row, i) { return i; });
      order.sort(function (i, j) {
        var a = keys[i];
        var b = keys[j];
        if (a === null || b === null) return a === b ? i - j : a === null ? 1 : -1;
        var c = numeric ? Number(a) - Number(b) : a < b ? -1 : a > b ? 1 : 0;
        return (up ? c : -c) || i - j;
      });
      var fragment = document.createDocumentFragment();
      order.forEach(function (i) { fragment.appendChild(rows[i]); });
      body.appendChild(fragment);
      Array.prototype.forEach.call(buttons, function (other) { other.parentNode.removeAttribute('aria-sort'); });
      button.parentNode.setAttribute('aria-sort', up ? 'ascending' : 'descending');
    });
  });
  filter.addEventListener('input', function () {
    var words = filter.value.toLowerCase();
    var count = 0;
    Array.prototype.forEach.call(body.rows, function (row) {
      var hit = row.cells[0].textContent.toLowerCase().indexOf(words) >= 0;
      row.hidden = !hit;
      count += hit ? 1 : 0;
    });
    shown.textContent = String(count);
  });
  document.getElementById('filtering').hidden = false;
}());
)";

// An SVG coordinate, at most one decimal.
std::string at(double value) {
    return fixedText(value, 1);
}

constexpr std::size_t bins = 20;

// A histogram of the sessions' values of one figure, in equal bins from the least to the
// greatest, as inline SVG: each bar titled with its range and its count of sessions.
void writeHistogram(OutputBuffer& out, const Plot& plot, std::size_t slot, const std::vector<double>& values) {
    put(out, "<figure><figcaption>" + htmlOfUtf8(plot.title) + "</figcaption>\n");
    // Must come before the least and greatest are read: on an empty list minmax_element returns
    // the end, which may not be dereferenced.
    if (values.empty()) {
        put(out, "<p class=\"note\">No session has a value.</p></figure>\n");
        return;
    }
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    const double low = *least;
    // When all values are equal the range is 0; a width of 1 avoids dividing by zero and puts
    // every value in the first bin.
    const double width = *most > low ? (*most - low) / bins : 1;
    std::array<std::uint64_t, bins> counts{};
    for (const double value : values) {
        // The greatest value would land one past the last bin, hence the minimum. With values from
        // 10 to 50 the width is 2: 13 gives 1.5 and goes to bin 1, while 50 gives 20 and is held
        // to bin 19. The values must be finite, since converting NaN to an integer is undefined.
        counts[std::min(bins - 1, static_cast<std::size_t>((value - low) / width))] += 1;
    }
    // At least 1, because there is at least one value by now, so the bar heights can be divided by
    // it.
    const std::uint64_t tallest = *std::max_element(counts.begin(), counts.end());
    // Edges of the plotting area inside the 300 by 150 view box. The margin on the left holds the
    // count labels and the one below holds the range labels.
    constexpr double left = 34;
    constexpr double right = 296;
    constexpr double top = 8;
    constexpr double bottom = 124;
    const double barWidth = (right - left) / bins;
    const std::string unit(plot.figure->unit);
    put(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 300 150\" role=\"img\" data-plot=\"" +
                 std::to_string(slot) + "\" data-figure=\"" + plot.figure->path + "\">\n<title>" +
                 htmlOfUtf8(plot.title) + ": " + std::to_string(values.size()) + " sessions</title>\n");
    for (std::size_t bin = 0; bin < bins; ++bin) {
        if (counts[bin] == 0) {
            continue;
        }
        // Scaled so that the fullest bin fills the whole 116 units: 3 sessions where the tallest
        // bin has 6 give a height of 58. SVG's y grows downwards, so that bar starts at 124 - 58 =
        // 66.
        const double height = (bottom - top) * static_cast<double>(counts[bin]) / static_cast<double>(tallest);
        const double from = low + width * static_cast<double>(bin);
        // Each bin is 13.1 units wide. Shifting the bar by 0.5 and narrowing it by 1 leaves a gap
        // of one unit between neighbours: bin 1 starts at 34 + 13.1 + 0.5 = 47.6 and is 12.1 wide.
        put(out, "<rect x=\"" + at(left + barWidth * static_cast<double>(bin) + 0.5) + "\" y=\"" +
                     at(bottom - height) + "\" width=\"" + at(barWidth - 1) + "\" height=\"" + at(height) +
                     "\" data-count=\"" + std::to_string(counts[bin]) + "\"><title>" +
                     readableNumber(from, unit) + " to " + readableNumber(from + width, unit) + ": " +
                     std::to_string(counts[bin]) + (counts[bin] == 1 ? " session" : " sessions") +
                     "</title></rect>\n");
    }
    put(out, "<line x1=\"" + at(left) + "\" y1=\"" + at(bottom) + "\" x2=\"" + at(right) + "\" y2=\"" + at(bottom) +
                 "\"/>\n<line x1=\"" + at(left) + "\" y1=\"" + at(top) + "\" x2=\"" + at(left) + "\" y2=\"" +
                 at(bottom) + "\"/>\n");
    put(out, "<text x=\"" + at(left) + "\" y=\"140\">" + readableNumber(low, unit) + "</text>\n<text x=\"" +
                 at(right) + "\" y=\"140\" text-anchor=\"end\">" + readableNumber(*most, unit) +
                 "</text>\n<text x=\"" + at(left - 4) + "\" y=\"" + at(top + 8) + "\" text-anchor=\"end\">" +
                 std::to_string(tallest) + "</text>\n<text x=\"" + at(left - 4) + "\" y=\"" + at(bottom) +
                 "\" text-anchor=\"end\">0</text>\n</svg></figure>\n");
}

std::string totalText(const Figure& figure, double total) {
    return figure.unit == "s" ? readableNumber(total, "s") : fixedText(total, 0);
}

} // namespace

// Percent-encodes byte by byte, so a UTF-8 character becomes several escapes: a space gives %20
// and é gives %C3%A9. The slash is kept so that folders in the path still work. What comes out
// holds no markup character and can go into an href without further escaping.
std::string pageLink(std::string_view page) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string link;
    link.reserve(page.size());
    for (const char c : page) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index outside the hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            link += c;
        } else {
            link += '%';
            link += hex[byte >> 4];
            link += hex[byte & 15];
        }
    }
    return link;
}

// Everything the page needs of a log is taken here, the row as finished HTML. An empty page name
// gives the file's name without a link.
StudyIndexRow studyIndexRow(const FigureInput& input, const StudyLog& log, std::string_view page) {
    StudyIndexRow made;
    made.readError = log.readError;
    std::string& row = made.html;
    row.reserve(2048);
    const std::string name = htmlOfUtf8(pathText(log.file));
    row += page.empty() ? "<tr><td>" + name : "<tr><td><a href=\"" + pageLink(page) + "\">" + name + "</a>";
    row += "</td>";
    const std::string_view readError = log.readError ? "<td>true</td>" : "<td>false</td>";
    bool readErrorPut = false;
    for (const Figure* figure : sessionsFigures()) {
        // Whether the read failed comes from the log and is not a figure, so its cell is slipped
        // in before the first figure whose column lies beyond readErrorColumnAt. This relies on
        // the figures coming in column order. writeStudyIndex places the header by the same rule;
        // if the two differed, cells would stand under the wrong headers.
        if (!readErrorPut && figure->columnAt > readErrorColumnAt) {
            row += readError;
            readErrorPut = true;
        }
        putCell(row, *figure, figure->of(input));
    }
    // No figure lay beyond that position, so the cell goes last.
    if (!readErrorPut) {
        row += readError;
    }
    row += "</tr>\n";
    const std::vector<Plot>& plotted = plots();
    for (std::size_t i = 0; i < studyPlots && i < plotted.size(); ++i) {
        made.plotted[i] = numberOf(plotted[i].figure->of(input));
    }
    for (std::size_t i = 0; i < studyTotals; ++i) {
        // A single NaN would turn the whole study's sum into NaN, so a missing value adds nothing.
        // The plotted values above keep theirs, to be left out of the histogram later.
        const double value = numberOf(sessionsColumn(totalledColumns[i]).of(input));
        made.totalled[i] = std::isnan(value) ? 0 : value;
    }
    return made;
}

// Call once for each log. The rows and the plotted values grow together, so one index means the
// same log in both, and the number of rows is the page's count of logs. The row's HTML is moved
// out and should not be used afterwards.
void addToStudyIndex(StudyIndex& index, StudyIndexRow&& row) {
    index.rows.push_back(std::move(row.html));
    index.plotted.push_back(row.plotted);
    for (std::size_t i = 0; i < studyTotals; ++i) {
        index.totals[i] += row.totalled[i];
    }
    index.readErrors += row.readError ? 1 : 0;
}

void writeStudyIndex(OutputBuffer& out, const StudyIndex& index) {
    std::string arguments;
    for (const std::string& argument : index.arguments) {
        // Joined with spaces for reading only, without quoting. The escaping is done once, on the
        // whole title below.
        arguments += (arguments.empty() ? "" : " ") + pathText(argument);
    }
    const std::string logs = std::to_string(index.rows.size());
    const std::string title = htmlOfUtf8("Study of " + logs + (index.rows.size() == 1 ? " log: " : " logs: ") + arguments);
    put(out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n");
    put(out, pageSecurityPolicy);
    put(out, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
             "<meta name=\"generator\" content=\"typvue-stats\"/>\n<title>");
    put(out, title);
    put(out, "</title>\n<style>\n");
    put(out, indexStyle);
    put(out, "</style>\n</head>\n<body>\n<h1 id=\"study\">");
    put(out, title);
    put(out, "</h1>\n");

    put(out, "<h2>Totals</h2>\n<div class=\"wide\">\n<table id=\"totals\">\n<tbody>\n<tr><th scope=\"row\">Logs</th><td>" +
                 logs + "</td></tr>\n<tr><th scope=\"row\">Logs whose read failed</th><td>" +
                 std::to_string(index.readErrors) + "</td></tr>\n");
    for (std::size_t i = 0; i < studyTotals; ++i) {
        const Figure& figure = sessionsColumn(totalledColumns[i]);
        put(out, "<tr data-column=\"" + figure.column + "\"><th scope=\"row\">" + labelWithUnit(figure) +
                     "</th><td title=\"" + shortestText(index.totals[i]) + "\">" + totalText(figure, index.totals[i]) +
                     "</td></tr>\n");
    }
    put(out, "</tbody>\n</table>\n</div>\n");

    put(out, "<h2>Across the sessions</h2>\n<div class=\"plots\" id=\"plots\">\n");
    const std::vector<Plot>& plotted = plots();
    for (std::size_t i = 0; i < plotted.size() && i < studyPlots; ++i) {
        std::vector<double> values;
        values.reserve(index.plotted.size());
        for (const auto& row : index.plotted) {
            // A session without the value is left out, not counted as 0, so the number of sessions
            // in a plot's title can be smaller than the number of logs.
            if (std::isfinite(row[i])) {
                values.push_back(row[i]);
            }
        }
        writeHistogram(out, plotted[i], i, values);
    }
    put(out, "</div>\n");

    // Written hidden, and the script reveals it as its last step: where scripts do not run, no
    // filter that does nothing is shown. The count starts at all logs and the script updates it as
    // the filter changes.
    put(out, "<h2>Sessions</h2>\n<p id=\"filtering\" hidden><label>File name contains <input type=\"search\" "
             "id=\"filter\"/></label> <span id=\"shown\">" +
                 logs + "</span> of " + logs + " shown</p>\n<div class=\"wide\">\n<table id=\"sessions\">\n<thead><tr>");
    // The script takes a button's position among the header buttons as the column number in the
    // rows, so each header cell needs exactly one button.
    const auto head = [&out](std::string_view column, const std::string& label) {
        put(out, "<th scope=\"col\" data-column=\"");
        put(out, column);
        put(out, "\" title=\"" + htmlOfUtf8(label) + "\"><button type=\"button\" class=\"sort\">");
        put(out, column);
        put(out, "</button></th>");
    };
    head("file", "The log, linked to its page");
    bool readErrorPut = false;
    for (const Figure* figure : sessionsFigures()) {
        if (!readErrorPut && figure->columnAt > readErrorColumnAt) {
            head("readError", "Whether reading the log failed");
            readErrorPut = true;
        }
        head(figure->column, labelWithUnit(*figure));
    }
    if (!readErrorPut) {
        head("readError", "Whether reading the log failed");
    }
    put(out, "</tr></thead>\n<tbody>\n");
    for (const std::string& row : index.rows) {
        put(out, row);
    }
    // The script comes after the table and the filter because it looks them up by id as soon as it
    // runs. The CDATA marks let an XML parser accept its < and & characters, and the slashes
    // before them make them comments to JavaScript.
    put(out, "</tbody>\n</table>\n</div>\n<script>//<![CDATA[\n");
    put(out, indexScript);
    put(out, "//]]>\n</script>\n</body>\n</html>\n");
}

} // namespace typvue
