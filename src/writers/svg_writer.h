// The session as a process graph: characters typed and the text's length over the typing
// time, pauses as shaded bands, comments as dashed lines. A standalone SVG 1.1 document of
// text, paths, lines and rects, the same bytes on every platform, bounded at any log size.
#pragma once

#include "session/process_graph.h"
#include "session/session_analysis.h"
#include "writers/output_buffer.h"

namespace typvue {

void writeProcessGraph(OutputBuffer& out, const SessionAnalysis& analysis, const ProcessGraph& graph);

} // namespace typvue
