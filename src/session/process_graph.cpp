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
}

bool longerPause(const GraphPause& a, const GraphPause& b) {
    return a.ticks != b.ticks ? a.ticks > b.ticks : a.startTicks < b.startTicks;
}

void addToGraph(ProcessGraph& graph, const LogEntry& entry, const EntryEffect& effect) {
    const std::uint64_t elapsed = effect.elapsedTicks;
    graph.elapsedTicks = elapsed;
    if (!effect.keystroke) {
        graph.commentTicks.push_back(0);
        graph.commentLabels.emplace_back(entry.commentText.substr(0, graphLabelBytes));
        ++graph.commentsWaiting;
        return;
    }
    const std::uint64_t typed = effect.typedCharacters;
    const std::uint64_t length = effect.textLength;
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
    GraphColumn& column = graph.current;
    std::size_t index = elapsed >> graph.columnShift;
    if (index == graph.currentIndex && column.used) {
        column.typedLast = typed;
        column.lengthLast = length;
        column.lengthMin = std::min(column.lengthMin, length);
        column.lengthMax = std::max(column.lengthMax, length);
        return;
    }
    // Time has left the latest column, or this is the first keystroke.
    mergeColumns(graph.columns[graph.currentIndex], column);
    while (index >= graph.columns.size()) {
        for (std::size_t i = 0; i < graph.columns.size() / 2; ++i) {
            GraphColumn joined = graph.columns[2 * i];
            mergeColumns(joined, graph.columns[2 * i + 1]);
            graph.columns[i] = joined;
        }
        std::fill(graph.columns.begin() + static_cast<std::ptrdiff_t>(graph.columns.size() / 2),
                  graph.columns.end(), GraphColumn{});
        graph.columnTicks *= 2;
        ++graph.columnShift;
        index = elapsed >> graph.columnShift;
    }
    graph.currentIndex = index;
    column = {true, typed, typed, length, length, length, length};
}

void finishGraph(ProcessGraph& graph) {
    mergeColumns(graph.columns[graph.currentIndex], graph.current);
    graph.current = GraphColumn{};
    for (; graph.commentsWaiting > 0; --graph.commentsWaiting) {
        graph.commentTicks[graph.commentTicks.size() - graph.commentsWaiting] = graph.elapsedTicks;
    }
}

} // namespace typvue
