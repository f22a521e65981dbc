// The session as one self-contained HTML page: the figures, the process graph, the final text
// and the S-notation for a reader without scripts, and a replay of the keystrokes for one with
// them. Every log text in it is escaped UTF-8, the data for the replay is JSON inside a script
// element that never runs, and the page asks for nothing from any network.
#pragma once

#include "log/entry.h"
#include "session/process_graph.h"
#include "session/replay_edits.h"
#include "session/session_analysis.h"
#include "writers/output_buffer.h"
#include "session/snotation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

// The page's size: a part bounded at any log size (the graph, the figures, the first part of
// the final text, of the S-notation and of the comments), and for a replay fewer than 12 bytes
// a keystroke (10 at most, 4 for steady typing).
inline constexpr std::size_t pageBytesPerKeystroke = 12;
inline constexpr std::size_t pageFixedBytesAtMost = 1'800'000;

struct PageRevision {
    std::uint32_t tickCount = 0; // at its first keystroke
    std::optional<std::uint32_t> intervalBefore;
    bool known = false;
};

struct PageComment {
    std::uint32_t tickCount = 0;
    std::uint64_t entry = 0;
    std::string text; // code page 437, cut to a bound
};

// What the page needs beyond the analysis and the graph, gathered as the log is read. The
// S-notation follows the keystrokes a replay holds, so a vast log costs no more than that.
struct PageRecord {
    ReplayEdits replay;
    SNotation notation;
    std::uint64_t notationKeystrokes = 0;
    std::uint64_t notationRevisions = 0; // the revisions begun within them
    std::vector<PageRevision> revisions; // by number, those within the S-notation
    std::vector<PageComment> comments;   // the first ones, up to a bound
    std::uint64_t commentBytes = 0;
    // The replay is left out and the S-notation has all the keystrokes it takes: a keystroke
    // now matters only when it ends a revision.
    bool keystrokesDone = false;
};
void recordOnPage(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor);
// The entry just analysed; `cursor` is the cursor after it. Here, so that the millions of
// keystrokes of a vast log past what the page records cost no call.
inline void addToPage(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor) {
    if (!(page.keystrokesDone && effect.keystroke && effect.revisionEnded == nullptr)) {
        recordOnPage(page, entry, effect, cursor);
    }
}
// What the log's end completed.
void finishPage(PageRecord& page, const AnalysisEnd& end);

// `file` is the log's path as given, which names the page.
void writeHtmlPage(OutputBuffer& out, const SessionAnalysis& analysis, const ProcessGraph& graph,
                   const PageRecord& page, std::string_view file);

} // namespace typvue
