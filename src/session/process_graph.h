// What the process graph draws, gathered in bounded memory as the keystrokes go by: both
// lines as columns of minima and maxima over time, the longest pauses, and where each comment
// stands. Time is the typing time since the first keystroke, in whole ticks.
#pragma once

#include "session/session_analysis.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace typvue {

// One stretch of time: the lines' values at its first and last keystroke and their extremes:
// characters typed, the text's length and the cursor's position in characters.
// The typing time is the analysis' own total of intervals.
struct GraphColumn {
    bool used = false;
    std::uint64_t typedFirst = 0;
    std::uint64_t typedLast = 0;
    std::uint64_t lengthFirst = 0;
    std::uint64_t lengthLast = 0;
    std::uint64_t lengthMin = 0;
    std::uint64_t lengthMax = 0;
    std::uint64_t cursorFirst = 0;
    std::uint64_t cursorLast = 0;
    std::uint64_t cursorMin = 0;
    std::uint64_t cursorMax = 0;
};

// A keystroke's place on the lines, held as it came.
struct GraphPoint {
    std::uint64_t elapsedTicks = 0;
    std::uint64_t typed = 0;
    std::uint64_t length = 0;
    std::uint64_t cursor = 0;
};

struct GraphPause {
    std::uint64_t startTicks = 0; // typing time at the keystroke before it
    std::uint32_t ticks = 0;
};

inline constexpr std::size_t graphColumns = 2048;
inline constexpr std::size_t graphPauses = 200;
// The first keystrokes are held as points, up to this many or to the log's end, and only then
// go into columns: by then their time tells how wide the columns must be, and they go in at
// that width at once, as they would have after every widening on the way.
inline constexpr std::size_t graphPointsHeld = 4096;
// Up to 12 comments each have a line and a label of up to 160 characters; of more, each is a
// tick whose tooltip is at most 40 characters, ellipsis included. One more tells it was cut.
inline constexpr std::size_t graphCommentsLabelled = 12;
inline constexpr std::size_t graphLabelBytes = 161;
inline constexpr std::size_t graphTipBytes = 41;

struct ProcessGraph {
    // Column i covers the typing times [i * columnTicks, (i + 1) * columnTicks); when time
    // runs past the last column, neighbours merge and the width doubles. columnTicks is
    // 1 << columnShift.
    std::uint64_t columnTicks = 1;
    unsigned columnShift = 0;
    // graphColumns of them once made; a log that ends with its keystrokes still held needs
    // none, for they are read in columns as they come (forEachColumn).
    std::vector<GraphColumn> columns;
    std::vector<GraphPoint> held; // until the columns are made
    bool columnsMade = false;
    // The column the latest keystrokes fall in, kept apart until time leaves it.
    GraphColumn current;
    std::size_t currentIndex = 0;
    // The longest pauses, as a heap with the shortest on top.
    std::vector<GraphPause> pauses;
    // For each comment, the typing time of the first keystroke after it, and the start of its
    // text, enough for the longest label drawn.
    std::vector<std::uint64_t> commentTicks;
    std::vector<std::string> commentLabels;
    std::size_t commentsWaiting = 0;
    std::uint64_t elapsedTicks = 0; // the typing time at the latest entry
    // A keystroke after no pause whose typing time is below this falls in the latest column,
    // inline; 0 while none can (before the columns are made, or with comments waiting).
    std::uint64_t inlineBefore = 0;
};

// Whether pause `a` ranks before `b`: longer, or as long and earlier. The heap of pauses keeps
// the one ranked last on top.
bool longerPause(const GraphPause& a, const GraphPause& b);

// Adds a later stretch of time to `into`.
void mergeColumns(GraphColumn& into, const GraphColumn& later);

// A keystroke within the column's time: only its last values and extremes move.
inline void extendColumn(GraphColumn& column, std::uint64_t typed, std::uint64_t length, std::uint64_t cursor) {
    column.typedLast = typed;
    column.lengthLast = length;
    column.lengthMin = std::min(column.lengthMin, length);
    column.lengthMax = std::max(column.lengthMax, length);
    column.cursorLast = cursor;
    column.cursorMin = std::min(column.cursorMin, cursor);
    column.cursorMax = std::max(column.cursorMax, cursor);
}

// Any entry; addToGraph takes most keystrokes without a call, and is kept small so that the
// caller's own fast path keeps no frame.
[[gnu::noinline]] void addEntryToGraph(ProcessGraph& graph, const Entry& entry, const EntryEffect& effect);
// Most keystrokes fall in the latest column after no pause: only that column's last values
// and extremes move, which addInline does.
inline bool takesInline(const ProcessGraph& graph, const EntryEffect& effect) {
    return effect.keystroke && !effect.pause && effect.elapsedTicks < graph.inlineBefore;
}
inline void addInline(ProcessGraph& graph, const EntryEffect& effect) {
    graph.elapsedTicks = effect.elapsedTicks;
    extendColumn(graph.current, effect.typedCharacters, effect.textLength, effect.cursor);
}
// Call after analyzeEntry on the same entry.
inline void addToGraph(ProcessGraph& graph, const Entry& entry, const EntryEffect& effect) {
    if (!takesInline(graph, effect)) [[unlikely]] {
        return addEntryToGraph(graph, entry, effect);
    }
    addInline(graph, effect);
}
// Comments after the last keystroke stand at the end; the latest column joins the rest, or
// the held keystrokes get the columns' width their time needs.
void finishGraph(ProcessGraph& graph);

// After finishGraph: calls `visit(index, column)` for every column used, in order of time.
template <class Visit> void forEachColumn(const ProcessGraph& graph, Visit visit) {
    if (graph.columnsMade) {
        for (std::size_t i = 0; i < graph.columns.size(); ++i) {
            if (graph.columns[i].used) {
                visit(i, graph.columns[i]);
            }
        }
        return;
    }
    // The held keystrokes, grouped as the columns would hold them: a column is the run of
    // keystrokes in its time.
    GraphColumn column;
    std::size_t index = 0;
    for (const GraphPoint& p : graph.held) {
        const std::size_t at = p.elapsedTicks >> graph.columnShift;
        if (column.used && at == index) {
            extendColumn(column, p.typed, p.length, p.cursor);
            continue;
        }
        if (column.used) {
            visit(index, column);
        }
        index = at;
        column = {true, p.typed, p.typed, p.length, p.length, p.length, p.length, p.cursor, p.cursor, p.cursor, p.cursor};
    }
    if (column.used) {
        visit(index, column);
    }
}

} // namespace typvue
