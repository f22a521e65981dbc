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
#include <unordered_map>
#include <utility>
#include <vector>

namespace typvue {

// The page's size: a part bounded at any log size (the graph, the figures, the first part of
// the final text, of the S-notation and of the comments), and for a replay fewer than 12 bytes
// a keystroke (11 at most, 5 for steady typing).
inline constexpr std::size_t pageBytesPerKeystroke = 12;
inline constexpr std::size_t pageFixedBytesAtMost = 1'800'000;

struct PageRevision {
    std::uint32_t tickCount = 0; // at its first keystroke
    std::optional<std::uint32_t> intervalBefore;
    bool known = false; // ended, so all of it is known
    bool deletion = false;
    bool leadingEdge = false;
    std::uint64_t entry = 0;          // its first keystroke's entry
    std::uint64_t firstKeystroke = 0; // counted from 0
    std::uint64_t endKeystroke = 0;   // the first after it
    std::uint64_t elapsedTicks = 0;
    std::uint64_t position = 0;
    std::uint64_t characters = 0;
    std::string text; // code page 437, cut to a bound
};

struct PageComment {
    std::uint32_t tickCount = 0;
    std::uint64_t entry = 0;
    std::string text; // code page 437, cut to a bound
};

struct PagePause {
    std::uint64_t entry = 0; // the keystroke after it
    std::uint32_t tickCount = 0;
    std::uint32_t ticks = 0;
    PauseLocation location = PauseLocation::other;
    PausePlace place = PausePlace::other;
};

// What the replay tells of a keystroke beside its edit: the key, its class, the place its
// interval fell in and whether that was a pause. Keystrokes alike share one.
struct PageEvent {
    std::uint16_t key = 0; // in the log's key table
    KeyClass keyClass = KeyClass::other;
    std::int8_t place = -1; // none for the first keystroke
    bool pause = false;
    bool placed = false; // text placed without keys, not a keystroke
    bool operator==(const PageEvent&) const = default;
};

// What the page needs beyond the analysis and the graph, gathered as the log is read. The
// S-notation follows the keystrokes a replay holds, so a vast log costs no more than that.
struct PageRecord {
    ReplayEdits replay;
    SNotation notation;
    std::uint64_t notationKeystrokes = 0;
    std::uint64_t placedEntries = 0; // text placed without keys, within the notation's keystrokes
    std::uint64_t notationRevisions = 0; // the revisions begun within them
    std::vector<PageRevision> revisions; // by number, those within the S-notation
    std::vector<PageComment> comments;   // the first ones, up to a bound
    std::uint64_t commentBytes = 0;
    std::vector<PagePause> pauses;       // the first ones, up to a bound
    // Each keystroke of the replay's event, as an index into the events seen.
    std::vector<std::uint16_t> keystrokeEvents;
    std::vector<PageEvent> events;
    std::unordered_map<std::uint32_t, std::uint16_t> eventIndex;
    // The comments as runs: the keystrokes before each run, and how many comments in it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> commentRuns;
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
