#include "writers/svg_writer.h"

#include "clock/clock_text.h"
#include "writers/path_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace typvue {

namespace {

// The picture: 960 by 540, the plot area inside the axes, and the colours a viewer tells
// apart and a test looks for.
constexpr int plotLeft = 70;
constexpr int plotRight = 930;
constexpr int plotTop = 70;
constexpr int plotBottom = 470;
constexpr int plotWidth = plotRight - plotLeft;
constexpr int plotHeight = plotBottom - plotTop;
constexpr const char* typedColour = "#1f5fbf";
constexpr const char* lengthColour = "#e07000";
constexpr const char* pauseColour = "#ffe8a0";
constexpr const char* cursorColour = "#2a8a3a";
constexpr const char* commentColour = "#888888";
// Labels are set in a monospace font of 10 px: some 6 px a character; the title in 15 px.
constexpr double labelCharacterWidth = 6.2;
constexpr double titleCharacterWidth = 9.3;
constexpr double subtitleCharacterWidth = 6.8;
// Up to this many comments each get a dashed line and a label; more show as ticks on the time
// axis, a few pixels apart at least, so that they never cover the pauses.
constexpr double commentTickSpacing = 4;
constexpr double commentTickLength = 7;
// The longest pauses carry their seconds, in rows above the plot.
constexpr std::size_t pauseLabelsAtMost = 20;
constexpr std::array<double, 3> pauseLabelRows{66, 57, 48};
constexpr double pauseLabelCharacterWidth = 5.6;

// A coordinate with at most one decimal, rounded the same way on every platform.
constexpr std::size_t coordinateRoom = 24;
// Rounds half away from zero, as llround does, without its call for the values a picture has.
long long roundedTenths(double value) {
    const double tenths = value * 10.0;
    if (!(std::fabs(tenths) < 0x1p52)) {
        return std::llround(tenths);
    }
    auto whole = static_cast<long long>(tenths); // toward zero
    const double rest = tenths - static_cast<double>(whole); // exact below 2^52
    whole += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
    return whole;
}

char* putCoordinate(char* p, double value) {
    const long long tenths = roundedTenths(value);
    if (tenths < 0 && tenths / 10 == 0) {
        *p++ = '-';
        *p++ = '0';
    } else {
        p = std::to_chars(p, p + coordinateRoom, tenths / 10).ptr;
    }
    if (tenths % 10 != 0) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + std::llabs(tenths % 10));
    }
    return p;
}

char* copied(char* p, std::string_view text) {
    return std::copy(text.begin(), text.end(), p);
}

std::string number(double value) {
    std::array<char, coordinateRoom> digits{};
    return {digits.data(), putCoordinate(digits.data(), value)};
}

// UTF-8 made safe as XML character data or an attribute value.
std::string xmlEscaped(std::string_view utf8) {
    std::string out;
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A log text (one character a byte, as the log's table has them) as readable UTF-8 of at most `characters`
// characters, the last an ellipsis when it is cut; control bytes, which XML does not allow,
// become blanks. Cut before it is escaped, as escaping turns characters into entities, and
// before it is converted, so a long text costs no more than a short one.
std::string fitted(const CharacterTable& table, std::string_view bytes, std::size_t characters) {
    const bool cut = bytes.size() > characters;
    if (cut) {
        bytes = bytes.substr(0, characters > 0 ? characters - 1 : 0);
    }
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += ' ';
        } else {
            appendUtf8(out, table, byte);
        }
    }
    if (cut && characters > 0) {
        out += "\xE2\x80\xA6";
    }
    return out;
}

// UTF-8 text of more than `characters` characters cut to that many, the last an ellipsis.
std::string fittedUtf8(std::string_view utf8, std::size_t characters) {
    std::string out;
    std::size_t count = 0;
    for (const char c : utf8) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && ++count >= characters) {
            break;
        }
        out += c;
    }
    return out + "\xE2\x80\xA6";
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into at most about eight parts.
// Powers are made by multiplying, so every platform gets the same steps.
double niceStep(double range) {
    const double raw = range / 8.0;
    double power = 1.0;
    while (power * 10.0 <= raw) {
        power *= 10.0;
    }
    while (power > raw && power > 1e-9) {
        power /= 10.0;
    }
    if (power >= raw) {
        return power;
    }
    return 2.0 * power >= raw ? 2.0 * power : 5.0 * power >= raw ? 5.0 * power : 10.0 * power;
}

// A tick's value, with k and M for thousands and millions so that labels stay narrow.
std::string tickLabel(double value, double step) {
    char label[32];
    if (value == 0) {
        return "0";
    }
    if (step >= 1e6) {
        (void)std::snprintf(label, sizeof label, "%gM", value / 1e6);
    } else if (step >= 1e4) {
        (void)std::snprintf(label, sizeof label, "%gk", value / 1e3);
    } else {
        int decimals = 0;
        double scaled = step;
        while (decimals < 3 && std::fabs(scaled - std::round(scaled)) > 1e-6) {
            scaled *= 10;
            ++decimals;
        }
        (void)std::snprintf(label, sizeof label, "%.*f", decimals, value);
    }
    return label;
}

struct Scale {
    double top = 1;     // the axis' end value
    double step = 1;    // between ticks
    double perUnit = 1; // pixels per unit
};

Scale scaleFor(double maximum, int pixels) {
    Scale s;
    s.step = niceStep(std::max(maximum, 1e-9));
    s.top = std::ceil(maximum / s.step - 1e-9) * s.step;
    if (s.top <= 0) {
        s.top = s.step;
    }
    s.perUnit = pixels / s.top;
    return s;
}

// The time axis ends at the session's end rounded up to the next tick: a step of 1, 2, 2.5 or
// 5 times a power of ten that makes 4 to 10 ticks, the one that ends soonest (of two, the wider).
Scale timeScaleFor(double maximum, int pixels) {
    Scale best = scaleFor(maximum, pixels);
    if (maximum <= 0) {
        return best;
    }
    double power = 1e-3;
    while (power * 100 < maximum) {
        power *= 10.0;
    }
    double p = power / 100;
    for (int decade = 0; decade < 4; ++decade) {
        if (decade > 0) {
            p *= 10;
        }
        for (const double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * p;
            const double ticks = std::ceil(maximum / step - 1e-9);
            if (ticks < 4 || ticks > 10) {
                continue;
            }
            const double top = ticks * step;
            if (top < best.top - 1e-9 || (std::fabs(top - best.top) <= 1e-9 && step > best.step)) {
                best = {.top = top, .step = step, .perUnit = pixels / top};
            }
        }
    }
    return best;
}

void line(OutputBuffer& out, double x1, double y1, double x2, double y2, std::string_view attributes) {
    char* const begin = room(out, 4 * coordinateRoom + 32);
    char* p = putCoordinate(copied(begin, "<line x1=\""), x1);
    p = putCoordinate(copied(p, "\" y1=\""), y1);
    p = putCoordinate(copied(p, "\" x2=\""), x2);
    p = putCoordinate(copied(p, "\" y2=\""), y2);
    *p++ = '"';
    *p++ = ' ';
    out.used += static_cast<std::size_t>(p - begin);
    put(out, attributes);
    put(out, "/>\n");
}

void putText(OutputBuffer& out, double x, double y, std::string_view attributes, std::string_view content) {
    char* const begin = room(out, 2 * coordinateRoom + 16);
    char* p = putCoordinate(copied(begin, "<text x=\""), x);
    p = putCoordinate(copied(p, "\" y=\""), y);
    *p++ = '"';
    *p++ = ' ';
    out.used += static_cast<std::size_t>(p - begin);
    put(out, attributes);
    put(out, ">");
    put(out, content);
    put(out, "</text>\n");
}

std::size_t characterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

enum class GraphLine : std::uint8_t { typed, length, cursor };

// A line's extremes in a column, its value at the column's first and last keystroke.
struct ColumnValues {
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t low;
    std::uint64_t high;
};
ColumnValues valuesOf(const GraphColumn& c, GraphLine which) {
    switch (which) {
    // Characters typed only grow: their extremes are the first and the last value.
    case GraphLine::typed: return {c.typedFirst, c.typedLast, c.typedFirst, c.typedLast};
    case GraphLine::length: return {c.lengthFirst, c.lengthLast, c.lengthMin, c.lengthMax};
    case GraphLine::cursor: break;
    }
    return {c.cursorFirst, c.cursorLast, c.cursorMin, c.cursorMax};
}

// The path through each pixel column's extremes, in the order the line passes them, as the
// attribute `d`: a few thousand points, written straight into the output.
void putLinePath(OutputBuffer& out, const std::vector<GraphColumn>& pixels, GraphLine which, const Scale& y) {
    put(out, " d=\"");
    bool first = true;
    auto point = [&](std::size_t x, std::uint64_t value) {
        char* const begin = room(out, 2 * coordinateRoom + 3);
        char* p = begin;
        if (!first) {
            *p++ = ' ';
        }
        *p++ = first ? 'M' : 'L';
        first = false;
        p = std::to_chars(p, p + coordinateRoom, plotLeft + x).ptr; // a whole pixel
        *p++ = ' ';
        p = putCoordinate(p, plotBottom - static_cast<double>(value) * y.perUnit);
        out.used += static_cast<std::size_t>(p - begin);
    };
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        if (!pixels[x].used) {
            continue;
        }
        const ColumnValues v = valuesOf(pixels[x], which);
        const bool rising = v.first <= v.last;
        point(x, rising ? v.low : v.high);
        if (v.low != v.high) {
            point(x, rising ? v.high : v.low);
        }
    }
    put(out, '"');
}

struct Box {
    double left;
    double top;
    double right;
    double bottom;
};
bool overlaps(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the lines run: per pixel column, each line's span from its highest to its lowest point
// there, the step from the column before included, in picture coordinates.
struct LineInk {
    std::vector<std::array<std::pair<double, double>, 3>> columns;
    [[nodiscard]] bool crosses(const Box& box) const {
        const double from = std::max(0.0, std::floor(box.left - plotLeft) - 1);
        const double to = std::min(static_cast<double>(columns.size()) - 1, std::ceil(box.right - plotLeft) + 1);
        for (auto x = static_cast<std::ptrdiff_t>(from); x <= static_cast<std::ptrdiff_t>(to); ++x) {
            for (const auto& [high, low] : columns[static_cast<std::size_t>(x)]) {
                if (high <= low && high - 2 < box.bottom && box.top < low + 2) {
                    return true;
                }
            }
        }
        return false;
    }
};
LineInk lineInk(const std::vector<GraphColumn>& pixels, const Scale& y) {
    LineInk ink;
    ink.columns.assign(pixels.size(), {{{1, 0}, {1, 0}, {1, 0}}}); // high > low: no ink
    std::array<std::optional<std::uint64_t>, 3> before{};
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        if (!pixels[x].used) {
            continue;
        }
        for (std::size_t l = 0; l < 3; ++l) {
            const ColumnValues v = valuesOf(pixels[x], static_cast<GraphLine>(l));
            std::uint64_t low = v.low;
            std::uint64_t high = v.high;
            if (before[l]) {
                low = std::min(low, *before[l]);
                high = std::max(high, *before[l]);
            }
            before[l] = v.last;
            ink.columns[x][l] = {plotBottom - static_cast<double>(high) * y.perUnit,
                                 plotBottom - static_cast<double>(low) * y.perUnit};
        }
    }
    return ink;
}

// The comments: each on its dashed line with its label where the label meets neither a line
// nor another label, cut only where nothing longer fits; or, for many, ticks on the time axis
// that tell their texts as tooltips.
void writeComments(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& g, const LineInk& ink,
                   std::vector<Box>& taken, const std::function<double(std::uint64_t)>& xOf) {
    if (g.commentTicks.size() > graphCommentsLabelled) {
        double lastTick = -commentTickSpacing;
        std::size_t i = 0;
        while (i < g.commentTicks.size()) {
            const double px = std::round(xOf(g.commentTicks[i]));
            std::size_t j = i + 1;
            while (j < g.commentTicks.size() && std::round(xOf(g.commentTicks[j])) - lastTick < commentTickSpacing) {
                ++j;
            }
            const double at = std::max(px, lastTick + commentTickSpacing);
            lastTick = at;
            std::string tip = fitted(a.characters(), std::string_view(g.commentLabels[i]).substr(0, graphTipBytes), graphTipBytes - 1);
            if (j - i > 1) {
                tip += " (and " + std::to_string(j - i - 1) + " more)";
            }
            put(out, "<line x1=\"" + number(at) + "\" y1=\"" + number(plotBottom - commentTickLength) + "\" x2=\"" +
                         number(at) + "\" y2=\"" + number(plotBottom) + "\" stroke=\"" + commentColour +
                         "\" stroke-width=\"2\"><title>" + xmlEscaped(tip) + "</title></line>\n");
            i = j;
        }
        return;
    }
    double lastLine = -1;
    for (std::size_t i = 0; i < g.commentTicks.size(); ++i) {
        const double px = std::round(xOf(g.commentTicks[i]));
        if (px == lastLine) {
            continue;
        }
        lastLine = px;
        line(out, px, plotTop, px, plotBottom, "stroke=\"#888888\" stroke-dasharray=\"4 3\"");
        const std::string_view label = g.commentLabels[i];
        const std::size_t wanted = std::min<std::size_t>(label.size(), graphLabelBytes - 1);
        // The row and side with the most room, the first that takes the whole label.
        std::size_t bestFit = 0;
        double bestX = 0;
        double bestY = 0;
        bool bestLeft = false;
        for (int row = 0; plotTop + 12 * (row + 1) <= plotBottom - 12 && bestFit < wanted; ++row) {
            const double y = plotTop + 12.0 * (row + 1);
            for (const bool left : {false, true}) {
                std::size_t fit = 0;
                // Character by character, each one's own slice of the box.
                for (std::size_t n = 1; n <= wanted; ++n) {
                    const double from = static_cast<double>(n - 1) * labelCharacterWidth;
                    const double to = static_cast<double>(n) * labelCharacterWidth;
                    const Box box = left ? Box{px - 3 - to, y - 9, px - 3 - from, y + 3} : Box{px + 3 + from, y - 9, px + 3 + to, y + 3};
                    if (box.left < 4 || box.right > 956 || ink.crosses(box) ||
                        std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return overlaps(box, t); })) {
                        break;
                    }
                    fit = n;
                }
                if (fit > bestFit) {
                    bestFit = fit;
                    bestX = left ? px - 3 : px + 3;
                    bestY = y;
                    bestLeft = left;
                }
            }
        }
        if (bestFit < 2 && bestFit < wanted) {
            continue; // no room anywhere for a word of it
        }
        const std::string cut = fitted(a.characters(), label, bestFit);
        const double width = static_cast<double>(characterCount(cut)) * labelCharacterWidth;
        taken.push_back(bestLeft ? Box{bestX - width, bestY - 9, bestX, bestY + 3} : Box{bestX, bestY - 9, bestX + width, bestY + 3});
        putText(out, bestX, bestY, std::string("font-size=\"10\" fill=\"#444444\"") + (bestLeft ? " text-anchor=\"end\"" : ""),
                xmlEscaped(cut));
    }
}

// The longest pauses' seconds in rows above the plot, each as near its band's middle as the
// labels before it leave room for, the longest placed first and lowest.
void writePauseLabels(OutputBuffer& out, const SessionAnalysis& a, const std::vector<GraphPause>& longestFirst,
                      const std::function<double(std::uint64_t)>& xOf) {
    // Each made once at its largest: not an allocation a row and label.
    std::vector<Box> placed;
    placed.reserve(pauseLabelsAtMost);
    std::vector<double> candidates;
    candidates.reserve(2 * pauseLabelsAtMost + 1);
    for (std::size_t i = 0; i < longestFirst.size() && i < pauseLabelsAtMost; ++i) {
        const GraphPause& p = longestFirst[i];
        // As printf's "%.1f" writes it: to_chars with a precision rounds the same.
        std::array<char, 48> digits{};
        char* end = std::to_chars(digits.data(), digits.data() + digits.size() - 2,
                                  std::round(a.seconds(p.ticks) * 10.0) / 10.0, std::chars_format::fixed, 1)
                        .ptr;
        *end++ = ' ';
        *end++ = 's';
        const std::string_view seconds(digits.data(), static_cast<std::size_t>(end - digits.data()));
        const double half = static_cast<double>(seconds.size()) * pauseLabelCharacterWidth / 2 + 1;
        const double middle = (xOf(p.startTicks) + xOf(p.startTicks + p.ticks)) / 2;
        const double low = 4 + half;
        const double high = 956 - half;
        double bestX = std::clamp(middle, low, high);
        double bestY = pauseLabelRows[0];
        double bestShift = -1;
        for (const double y : pauseLabelRows) {
            candidates.assign(1, std::clamp(middle, low, high));
            for (const Box& b : placed) {
                if (b.bottom == y) {
                    candidates.push_back(std::clamp(b.right + half, low, high));
                    candidates.push_back(std::clamp(b.left - half, low, high));
                }
            }
            for (const double x : candidates) {
                const Box box{x - half, y - 8, x + half, y};
                const double shift = std::fabs(x - middle);
                if (std::none_of(placed.begin(), placed.end(), [&](const Box& b) { return overlaps(box, b); }) &&
                    (bestShift < 0 || shift < bestShift - 0.5)) {
                    bestShift = shift;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        placed.push_back({bestX - half, bestY - 8, bestX + half, bestY});
        putText(out, bestX, bestY, "font-size=\"9\" text-anchor=\"middle\" fill=\"#7a5a00\"", seconds);
    }
}

} // namespace

void writeProcessGraph(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& g, std::string_view file) {
    put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    writeGraphElement(out, a, g, file);
}

GraphTimeAxis graphTimeAxis(const SessionAnalysis& a) {
    const bool plotted = a.keystrokes() >= 2 && a.typingTicks() > 0;
    return {.left = plotLeft,
            .right = plotRight,
            .top = plotTop,
            .bottom = plotBottom,
            .minutes = plotted ? timeScaleFor(a.seconds(a.typingTicks()) / 60.0, plotWidth).top : 0.0};
}

void writeGraphElement(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& g, std::string_view file) {
    const EntryHeader header = a.header();
    // The log's name is the title; under it the creator, cut so that the line fits across the
    // picture, the date always shown.
    const std::string when = " \xE2\x80\x94 " + dateText(header.day, header.month, header.year) + " at " +
                             a.timeOfDay(header.startTicks);
    const auto titleRoom = static_cast<std::size_t>((960.0 - 24.0) / titleCharacterWidth);
    const auto subtitleRoom = static_cast<std::size_t>((960.0 - 24.0) / subtitleCharacterWidth);
    const std::string name = pathText(file);
    const std::string title = xmlEscaped(characterCount(name) <= titleRoom ? name : fittedUtf8(name, titleRoom));
    const std::string subtitle = xmlEscaped(fitted(a.characters(), a.creator(), subtitleRoom - characterCount(when)) + when);
    put(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"960\" "
             "height=\"540\" viewBox=\"0 0 960 540\" font-family=\"monospace\">\n");
    put(out, "<title>" + title + "</title>\n");
    put(out, "<rect x=\"0\" y=\"0\" width=\"960\" height=\"540\" fill=\"#ffffff\"/>\n");
    putText(out, 480, 22, "font-size=\"15\" text-anchor=\"middle\"", title);
    putText(out, 480, 38, "font-size=\"11\" text-anchor=\"middle\" fill=\"#333333\"", subtitle);

    if (a.keystrokes() < 2 || a.typingTicks() == 0) {
        putText(out, 480, 270, "font-size=\"14\" text-anchor=\"middle\" fill=\"#555555\"",
             "Nothing to draw: the log holds fewer than two timed keystrokes.");
        put(out, "</svg>\n");
        return;
    }

    const double totalMinutes = a.seconds(a.typingTicks()) / 60.0;
    const Scale x = timeScaleFor(totalMinutes, plotWidth);
    std::uint64_t mostCharacters = 1;
    forEachColumn(g, [&mostCharacters](std::size_t, const GraphColumn& c) {
        mostCharacters = std::max({mostCharacters, c.typedLast, c.lengthMax, c.cursorMax});
    });
    const Scale y = scaleFor(static_cast<double>(mostCharacters), plotHeight);
    const std::function<double(std::uint64_t)> xOf = [&](std::uint64_t ticks) {
        return plotLeft + a.seconds(ticks) / 60.0 * x.perUnit;
    };

    // Pause bands first, under everything else.
    std::vector<GraphPause> pauses = g.pauses;
    std::sort(pauses.begin(), pauses.end(), longerPause);
    for (const GraphPause& p : pauses) {
        const double x1 = xOf(p.startTicks);
        const double width = std::max(1.0, xOf(p.startTicks + p.ticks) - x1);
        char* const begin = room(out, 4 * coordinateRoom + 64);
        char* q = putCoordinate(copied(begin, "<rect x=\""), x1);
        q = putCoordinate(copied(q, "\" y=\""), plotTop);
        q = putCoordinate(copied(q, "\" width=\""), width);
        q = putCoordinate(copied(q, "\" height=\""), plotHeight);
        q = copied(copied(copied(q, "\" fill=\""), pauseColour), "\"/>\n");
        out.used += static_cast<std::size_t>(q - begin);
    }
    writePauseLabels(out, a, pauses, xOf);

    // Axes, ticks and their labels.
    line(out, plotLeft, plotBottom, plotRight, plotBottom, "stroke=\"#000000\"");
    line(out, plotLeft, plotTop, plotLeft, plotBottom, "stroke=\"#000000\"");
    for (int k = 0; k * x.step <= x.top + x.step / 2; ++k) {
        const double v = k * x.step;
        const double px = plotLeft + v * x.perUnit;
        line(out, px, plotBottom, px, plotBottom + 5, "stroke=\"#000000\"");
        putText(out, px, plotBottom + 18, "font-size=\"11\" text-anchor=\"middle\"", tickLabel(v, x.step));
    }
    for (int k = 0; k * y.step <= y.top + y.step / 2; ++k) {
        const double v = k * y.step;
        const double py = plotBottom - v * y.perUnit;
        line(out, plotLeft - 5, py, plotLeft, py, "stroke=\"#000000\"");
        line(out, plotLeft, py, plotRight, py, "stroke=\"#eeeeee\"");
        putText(out, plotLeft - 8, py + 4, "font-size=\"11\" text-anchor=\"end\"", tickLabel(v, y.step));
    }
    putText(out, (plotLeft + plotRight) / 2.0, plotBottom + 40, "font-size=\"12\" text-anchor=\"middle\"",
         "minutes since the first keystroke");
    putText(out, 18, (plotTop + plotBottom) / 2.0,
         "font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
             number((plotTop + plotBottom) / 2.0) + ")\"",
         "characters");

    // The lines through the columns' extremes: at most two points per pixel and line.
    std::vector<GraphColumn> pixels(static_cast<std::size_t>(plotWidth) + 1);
    forEachColumn(g, [&](std::size_t i, const GraphColumn& c) {
        const double at = xOf(i * g.columnTicks) - plotLeft;
        mergeColumns(pixels[std::min(pixels.size() - 1, static_cast<std::size_t>(std::max(0.0, at)))], c);
    });
    const LineInk ink = lineInk(pixels, y);
    // The legend, inside the plot's top left corner, and the comments around it.
    constexpr Box legend{plotLeft + 8, plotTop + 44, plotLeft + 8 + 180, plotTop + 44 + 56};
    std::vector<Box> taken{legend};
    writeComments(out, a, g, ink, taken, xOf);

    // The cursor under the text's length, wider, so that where both are one the cursor edges it.
    put(out, "<path id=\"cursor-line\"");
    putLinePath(out, pixels, GraphLine::cursor, y);
    put(out, std::string(" fill=\"none\" stroke=\"") + cursorColour + "\" stroke-width=\"4\"/>\n<path");
    putLinePath(out, pixels, GraphLine::typed, y);
    put(out, std::string(" fill=\"none\" stroke=\"") + typedColour + "\" stroke-width=\"2\"/>\n<path");
    putLinePath(out, pixels, GraphLine::length, y);
    put(out, std::string(" fill=\"none\" stroke=\"") + lengthColour + "\" stroke-width=\"2\"/>\n");

    put(out, "<rect x=\"" + number(legend.left) + "\" y=\"" + number(legend.top) +
                 "\" width=\"180\" height=\"56\" fill=\"#ffffff\" stroke=\"#cccccc\"/>\n");
    const std::array<std::pair<const char*, const char*>, 3> entries{
        {{typedColour, "characters typed"}, {lengthColour, "text length"}, {cursorColour, "cursor position"}}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double row = plotTop + 58 + 16 * static_cast<double>(i);
        line(out, plotLeft + 16, row, plotLeft + 40, row,
             (std::string("stroke=\"") + entries[i].first + "\" stroke-width=\"" + (i == 2 ? "4" : "2") + "\"").c_str());
        putText(out, plotLeft + 46, row + 4, "font-size=\"11\"", entries[i].second);
    }
    put(out, "</svg>\n");
}

} // namespace typvue
