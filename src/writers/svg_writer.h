// The session as a process graph: characters typed, the text's length and the cursor's
// position over the typing time, pauses as shaded bands, comments as dashed lines or ticks. A standalone SVG 1.1 document of
// text, paths, lines and rects, the same bytes on every platform, bounded at any log size.
#pragma once

#include "session/process_graph.h"
#include "session/session_analysis.h"
#include "writers/output_buffer.h"

#include <string_view>

namespace typvue {

// `file` is the log's path as given, the graph's title.
void writeProcessGraph(OutputBuffer& out, const SessionAnalysis& analysis, const ProcessGraph& graph,
                       std::string_view file);
// The same without the XML declaration, for a page that holds the graph.
void writeGraphElement(OutputBuffer& out, const SessionAnalysis& analysis, const ProcessGraph& graph,
                       std::string_view file);

// Where the plot stands in the picture and the minutes its time axis ends at; 0 minutes when
// there is nothing to plot. A replay places its marker by it.
struct GraphTimeAxis {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    double minutes = 0;
};
GraphTimeAxis graphTimeAxis(const SessionAnalysis& analysis);

} // namespace typvue
