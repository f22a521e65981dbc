#include "session/process_graph.h"

#include <algorithm>

namespace typvue {

void mergeColumns(GraphColumn& into, const GraphColumn& later) {
    if (!later.used) {
        return;
    }
    if (!into.used) {
        into = later;
        return;
    }
    into.typedLast = later.typedLast;
    into.lengthLast = later.lengthLast;
    into.lengthMin = std::min(into.lengthMin, later.lengthMin);
    into.lengthMax = std::max(into.lengthMax, later.lengthMax);
    into.cursorLast = later.cursorLast;
    into.cursorMin = std::min(into.cursorMin, later.cursorMin);
    into.cursorMax = std::max(into.cursorMax, later.cursorMax);
}

bool longerPause(const GraphPause& a, const GraphPause& b) {
    return a.ticks != b.ticks ? a.ticks > b.ticks : a.startTicks < b.startTicks;
}

namespace {

// A keystroke's point into its column, the columns widened first when time has run past them.
void addPoint(ProcessGraph& graph, std::uint64_t elapsed, std::uint64_t typed, std::uint64_t length, std::uint64_t cursor) {
    GraphColumn& column = graph.current;
    std::size_t index = elapsed >> graph.columnShift;
    if (index == graph.currentIndex && column.used) {
        extendColumn(column, typed, length, cursor);
        return;
    }
    // Time has left the latest column, or this is the first keystroke.
    mergeColumns(graph.columns[graph.currentIndex], column);
    if (index >= graph.columns.size()) {
        // However far time jumped, the columns widen once: each group of 2^k neighbours, up to
        // the last one used, joins into one, as k doublings in a row would join them.
        unsigned k = 0;
        while ((elapsed >> (graph.columnShift + k)) >= graph.columns.size()) {
            ++k;
        }
        const std::size_t used = graph.currentIndex + 1;
        const std::size_t group = std::size_t{1} << k;
        std::size_t kept = 0;
        for (std::size_t from = 0; from < used; from += group, ++kept) {
            GraphColumn joined = graph.columns[from];
            for (std::size_t j = from + 1; j < from + group && j < used; ++j) {
                mergeColumns(joined, graph.columns[j]);
            }
            graph.columns[kept] = joined;
        }
        std::fill(graph.columns.begin() + static_cast<std::ptrdiff_t>(kept),
                  graph.columns.begin() + static_cast<std::ptrdiff_t>(used), GraphColumn{});
        graph.columnTicks <<= k;
        graph.columnShift += k;
        index = elapsed >> graph.columnShift;
    }
    graph.currentIndex = index;
    column = {true, typed, typed, length, length, length, length, cursor, cursor, cursor, cursor};
}

// The columns' width for the held points: as wide as their time needs. A column of that width
// holds the same keystrokes, in the same order, as the narrower ones merged into it would.
void fitHeldPoints(ProcessGraph& graph) {
    if (!graph.held.empty()) {
        unsigned shift = 0;
        while ((graph.held.back().elapsedTicks >> shift) >= graphColumns) {
            ++shift;
        }
        graph.columnShift = shift;
        graph.columnTicks = std::uint64_t{1} << shift;
    }
}

// The held points into columns of that width.
void makeColumns(ProcessGraph& graph) {
    graph.columnsMade = true;
    graph.columns.assign(graphColumns, GraphColumn{});
    fitHeldPoints(graph);
    for (const GraphPoint& p : graph.held) {
        addPoint(graph, p.elapsedTicks, p.typed, p.length, p.cursor);
    }
    graph.held = {};
}

} // namespace

namespace {

void addEntry(ProcessGraph& graph, const Entry& entry, const EntryEffect& effect) {
    const std::uint64_t elapsed = effect.elapsedTicks;
    graph.elapsedTicks = elapsed;
    if (!effect.keystroke) {
        graph.commentTicks.push_back(0);
        // Past the comments that get labels, only a tooltip's worth of each is kept.
        const std::size_t kept = graph.commentLabels.size() <= graphCommentsLabelled ? graphLabelBytes : graphTipBytes;
        graph.commentLabels.emplace_back(entry.text.substr(0, kept));
        ++graph.commentsWaiting;
        return;
    }
    const std::uint64_t typed = effect.typedCharacters;
    const std::uint64_t length = effect.textLength;
    const std::uint64_t cursor = effect.cursor;
    if (effect.pause) {
        graph.pauses.push_back({elapsed - *effect.interval, *effect.interval});
        std::push_heap(graph.pauses.begin(), graph.pauses.end(), longerPause);
        if (graph.pauses.size() > graphPauses) {
            std::pop_heap(graph.pauses.begin(), graph.pauses.end(), longerPause);
            graph.pauses.pop_back();
        }
    }
    for (; graph.commentsWaiting > 0; --graph.commentsWaiting) {
        graph.commentTicks[graph.commentTicks.size() - graph.commentsWaiting] = elapsed;
    }
    if (!graph.columnsMade) {
        graph.held.push_back({elapsed, typed, length, cursor});
        if (graph.held.size() >= graphPointsHeld) [[unlikely]] {
            makeColumns(graph);
        }
        return;
    }
    addPoint(graph, elapsed, typed, length, cursor);
}

// Where the latest column's time ends, or 0 while no keystroke may go inline. Time only moves
// on, so a keystroke before that end is within the column.
std::uint64_t inlineBound(const ProcessGraph& graph) {
    if (!graph.columnsMade || !graph.current.used || graph.commentsWaiting != 0) {
        return 0;
    }
    const std::uint64_t next = graph.currentIndex + 1;
    return next << graph.columnShift;
}

} // namespace

void addEntryToGraph(ProcessGraph& graph, const Entry& entry, const EntryEffect& effect) {
    addEntry(graph, entry, effect);
    graph.inlineBefore = inlineBound(graph);
}

void finishGraph(ProcessGraph& graph) {
    graph.inlineBefore = 0;
    if (graph.columnsMade) {
        mergeColumns(graph.columns[graph.currentIndex], graph.current);
        graph.current = GraphColumn{};
    } else {
        fitHeldPoints(graph);
    }
    for (; graph.commentsWaiting > 0; --graph.commentsWaiting) {
        graph.commentTicks[graph.commentTicks.size() - graph.commentsWaiting] = graph.elapsedTicks;
    }
}

} // namespace typvue
