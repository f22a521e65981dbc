#include "writers/svg_writer.h"

#include "clock/clock_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
// Labels are set in a monospace font of 10 px: some 6 px a character; the title in 15 px.
constexpr double labelCharacterWidth = 6.2;
constexpr double titleCharacterWidth = 9.3;
constexpr std::size_t commentLanes = 3;

// A coordinate with at most one decimal, rounded the same way on every platform.
std::string number(double value) {
    const long long tenths = std::llround(value * 10.0);
    std::string digits = std::to_string(tenths / 10);
    if (tenths < 0 && tenths / 10 == 0) {
        digits = "-0";
    }
    if (tenths % 10 != 0) {
        digits += '.';
        digits += static_cast<char>('0' + std::llabs(tenths % 10));
    }
    return digits;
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
        (void)std::snprintf(label, sizeof label, step < 1.0 ? (step < 0.1 ? "%.2f" : "%.1f") : "%.0f",
                            value);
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

void line(OutputBuffer& out, double x1, double y1, double x2, double y2, const char* attributes) {
    put(out, "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
                 "\" y2=\"" + number(y2) + "\" " + attributes + "/>\n");
}

void putText(OutputBuffer& out, double x, double y, const std::string& attributes,
          const std::string& content) {
    put(out, "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" +
                 content + "</text>\n");
}

std::size_t characterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The path through each pixel column's extremes, in the order the line passes them.
std::string linePath(const std::vector<GraphColumn>& pixels, bool typed, const Scale& y) {
    std::string path;
    auto point = [&](std::size_t x, std::uint64_t value) {
        path += path.empty() ? "M" : " L";
        path += number(plotLeft + static_cast<double>(x));
        path += ' ';
        path += number(plotBottom - static_cast<double>(value) * y.perUnit);
    };
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        const GraphColumn& p = pixels[x];
        if (!p.used) {
            continue;
        }
        // Characters typed only grow: their extremes are the first and the last value.
        const std::uint64_t low = typed ? p.typedFirst : p.lengthMin;
        const std::uint64_t high = typed ? p.typedLast : p.lengthMax;
        const bool rising = typed || p.lengthFirst <= p.lengthLast;
        point(x, rising ? low : high);
        if (low != high) {
            point(x, rising ? high : low);
        }
    }
    return path;
}

} // namespace

void writeProcessGraph(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& g) {
    put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    writeGraphElement(out, a, g);
}

GraphTimeAxis graphTimeAxis(const SessionAnalysis& a) {
    const bool plotted = a.keystrokes() >= 2 && a.typingTicks() > 0;
    return {.left = plotLeft,
            .right = plotRight,
            .top = plotTop,
            .bottom = plotBottom,
            .minutes = plotted ? scaleFor(a.seconds(a.typingTicks()) / 60.0, plotWidth).top : 0.0};
}

void writeGraphElement(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& g) {
    const EntryHeader header = a.header();
    // The creator is cut so that the whole title fits across the picture, the date always shown.
    const std::string when = " \xE2\x80\x94 " + dateText(header.day, header.month, header.year) + " at " +
                             a.timeOfDay(header.startTicks);
    const auto titleRoom = static_cast<std::size_t>((960.0 - 24.0) / titleCharacterWidth);
    const std::string title = xmlEscaped(fitted(a.characters(), a.creator(), titleRoom - characterCount(when)) + when);
    put(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"960\" "
             "height=\"540\" viewBox=\"0 0 960 540\" font-family=\"monospace\">\n");
    put(out, "<title>" + title + "</title>\n");
    put(out, "<rect x=\"0\" y=\"0\" width=\"960\" height=\"540\" fill=\"#ffffff\"/>\n");
    putText(out, 480, 28, "font-size=\"15\" text-anchor=\"middle\"", title);

    if (a.keystrokes() < 2 || a.typingTicks() == 0) {
        putText(out, 480, 270, "font-size=\"14\" text-anchor=\"middle\" fill=\"#555555\"",
             "Nothing to draw: the log holds fewer than two timed keystrokes.");
        put(out, "</svg>\n");
        return;
    }

    const double totalMinutes = a.seconds(a.typingTicks()) / 60.0;
    const Scale x = scaleFor(totalMinutes, plotWidth);
    std::uint64_t mostCharacters = 1;
    for (const GraphColumn& c : g.columns) {
        mostCharacters = std::max({mostCharacters, c.typedLast, c.lengthMax});
    }
    const Scale y = scaleFor(static_cast<double>(mostCharacters), plotHeight);
    auto xOf = [&](std::uint64_t ticks) {
        return plotLeft + a.seconds(ticks) / 60.0 * x.perUnit;
    };

    // Pause bands first, under everything else; the three longest carry their length.
    std::vector<GraphPause> pauses = g.pauses;
    std::sort(pauses.begin(), pauses.end(), longerPause);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const double x1 = xOf(pauses[i].startTicks);
        const double width = std::max(1.0, xOf(pauses[i].startTicks + pauses[i].ticks) - x1);
        put(out, "<rect x=\"" + number(x1) + "\" y=\"" + number(plotTop) + "\" width=\"" +
                     number(width) + "\" height=\"" + number(plotHeight) + "\" fill=\"" +
                     pauseColour + "\"/>\n");
        if (i < 3) {
            char seconds[32];
            (void)std::snprintf(seconds, sizeof seconds, "%.1f s",
                                std::round(a.seconds(pauses[i].ticks) * 10.0) / 10.0);
            // One row each, from the bottom up, so that labels of close pauses stay apart.
            putText(out, std::max(x1 + width / 2, plotLeft + 20.0), plotBottom - 6 - 12 * static_cast<double>(i),
                 "font-size=\"10\" text-anchor=\"middle\" fill=\"#7a5a00\"", seconds);
        }
    }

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

    // Comments: one dashed line per pixel column they fall in, labels in lanes that never
    // overlap, each cut short with an ellipsis before the picture's edge.
    std::array<double, commentLanes> laneEnd{};
    laneEnd.fill(0.0);
    double lastLine = -1;
    for (std::size_t i = 0; i < g.commentTicks.size(); ++i) {
        const double px = std::round(xOf(g.commentTicks[i]));
        if (px == lastLine) {
            continue;
        }
        lastLine = px;
        line(out, px, plotTop, px, plotBottom, "stroke=\"#888888\" stroke-dasharray=\"4 3\"");
        const std::string_view label = g.commentLabels[i];
        const double start = px + 3;
        const auto labelRoom = static_cast<std::size_t>((960.0 - 6.0 - start) / labelCharacterWidth);
        for (std::size_t lane = 0; lane < commentLanes && labelRoom >= 2 && !label.empty(); ++lane) {
            if (laneEnd[lane] <= start) {
                const std::string cut = fitted(a.characters(), label, std::min<std::size_t>(labelRoom, 40));
                laneEnd[lane] = start + static_cast<double>(characterCount(cut)) * labelCharacterWidth + 6;
                putText(out, start, plotTop + 12 + 12 * static_cast<double>(lane),
                     "font-size=\"10\" fill=\"#444444\"", xmlEscaped(cut));
                break;
            }
        }
    }

    // Both lines through the columns' extremes: at most two points per pixel and line.
    std::vector<GraphColumn> pixels(static_cast<std::size_t>(plotWidth) + 1);
    for (std::size_t i = 0; i < g.columns.size(); ++i) {
        const double at = xOf(i * g.columnTicks) - plotLeft;
        mergeColumns(pixels[std::min(pixels.size() - 1, static_cast<std::size_t>(std::max(0.0, at)))],
                     g.columns[i]);
    }
    put(out, "<path d=\"" + linePath(pixels, true, y) + "\" fill=\"none\" stroke=\"" + typedColour +
                 "\" stroke-width=\"2\"/>\n");
    put(out, "<path d=\"" + linePath(pixels, false, y) + "\" fill=\"none\" stroke=\"" +
                 lengthColour + "\" stroke-width=\"2\"/>\n");

    // The legend, inside the plot's top left corner.
    put(out, "<rect x=\"" + number(plotLeft + 8) + "\" y=\"" + number(plotTop + 44) +
                 "\" width=\"180\" height=\"40\" fill=\"#ffffff\" stroke=\"#cccccc\"/>\n");
    line(out, plotLeft + 16, plotTop + 58, plotLeft + 40, plotTop + 58,
         (std::string("stroke=\"") + typedColour + "\" stroke-width=\"2\"").c_str());
    putText(out, plotLeft + 46, plotTop + 62, "font-size=\"11\"", "characters typed");
    line(out, plotLeft + 16, plotTop + 74, plotLeft + 40, plotTop + 74,
         (std::string("stroke=\"") + lengthColour + "\" stroke-width=\"2\"").c_str());
    putText(out, plotLeft + 46, plotTop + 78, "font-size=\"11\"", "text length");
    put(out, "</svg>\n");
}

} // namespace typvue
