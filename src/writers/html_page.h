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
#include "writers/figure_table.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace typvue {

// The page's size: a part bounded at any log size (the graph, the figures, the first part of
// the final text, of the S-notation and of the comments), and for a replay fewer than 12 bytes
// a keystroke (11 at most, 5 for steady typing).
inline constexpr std::size_t pageBytesPerKeystroke = 12;
inline constexpr std::size_t pageFixedBytesAtMost = 1'800'000;

// A revision begun within the S-notation, by number: what the replay and the S-notation's
// titles need of it.
struct PageRevision {
    std::uint64_t entry = 0;          // its first keystroke's entry
    std::uint32_t firstKeystroke = 0; // counted from 0
    std::uint32_t endKeystroke = 0;   // the first after it
    std::uint32_t tickCount = 0;      // at its first keystroke
    std::uint32_t intervalBefore = 0; // when `timed`
    bool timed = false;               // not the log's first keystroke
    bool known = false;               // ended, so all of it is known
    bool deletion = false;
};

// What the list of revisions shows of one besides, kept for the first ones known only.
struct PageRevisionRow {
    bool leadingEdge = false;
    std::uint64_t position = 0;
    std::uint64_t characters = 0;
    std::string text; // code page 437, cut to a bound
};

// Bytes gathered in blocks that never move as more come, so that growing copies nothing and
// touches each byte's memory once.
struct PageBytes {
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
    };
    std::vector<Block> blocks;
    char* next = nullptr; // in the last block, where the next bytes go
    char* end = nullptr;
};
// Room for `size` bytes after what is gathered: the caller writes there and sets `next` past
// what it wrote.
char* newPageBlock(PageBytes& bytes, std::size_t size);
inline char* room(PageBytes& bytes, std::size_t size) {
    return static_cast<std::size_t>(bytes.end - bytes.next) >= size ? bytes.next : newPageBlock(bytes, size);
}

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

// The events seen, each found by its packed key in a table of open addressing.
struct PageEventIndex {
    std::vector<std::uint32_t> keys; // a power of two of them, noEventKey where free
    std::vector<std::uint16_t> indices;
    std::size_t used = 0;
    unsigned shift = 64; // the hash's bits past those that index the table
};

// What the page needs beyond the analysis and the graph, gathered as the log is read. The
// S-notation follows the keystrokes a replay holds, so a vast log costs no more than that.
struct PageRecord {
    ReplayEdits replay;
    // The replay's edits as the page writes them, each with its event, and the cursor they
    // leave.
    PageBytes edits;
    std::uint64_t editCursor = 0;
    SNotation notation;
    // When the notation's characters typed reach this, the page looks again for where it stops
    // being shown, past which no edit need go into it.
    std::uint64_t notationLookAt = 4096;
    bool boundNotation = true; // false keeps every edit, for tests that hold the two alike
    std::uint64_t notationKeystrokes = 0;
    std::uint64_t placedEntries = 0; // text placed without keys, within the notation's keystrokes
    std::uint64_t notationRevisions = 0; // the revisions begun within them
    std::vector<PageRevision> revisions; // by number, those within the S-notation
    // By number, the first ones known, as many as the list shows.
    std::map<std::uint64_t, PageRevisionRow> revisionRows;
    std::vector<PageComment> comments;   // the first ones, up to a bound
    std::uint64_t commentBytes = 0;
    std::vector<PagePause> pauses;       // the first ones, up to a bound
    std::vector<PageEvent> events;
    PageEventIndex eventIndex;
    // The comments as runs: the keystrokes before each run, and how many comments in it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> commentRuns;
    // The replay is left out and the S-notation has all the keystrokes it takes: a keystroke
    // now matters only when it ends a revision.
    bool keystrokesDone = false;
};
void recordOnPage(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor);
// The entry just analysed; `cursor` is the cursor after it. Here, so that the millions of
// keystrokes of a vast log past what the page records cost no call: once its keystrokes are
// done, one matters only when it ends a revision begun within them.
inline bool pageLetsBy(const PageRecord& page, const EntryEffect& effect) {
    return page.keystrokesDone && effect.keystroke &&
           (effect.revisionEnded == nullptr ||
            (effect.revisionEnded->number > page.revisions.size() && effect.earlierRevisionEnded == nullptr));
}
inline void addToPage(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor) {
    if (!pageLetsBy(page, effect)) {
        recordOnPage(page, entry, effect, cursor);
    }
}
// What the log's end completed.
void finishPage(PageRecord& page, const AnalysisEnd& end);

// `file` is the log's path as given, which names the page.
void writeHtmlPage(OutputBuffer& out, const SessionAnalysis& analysis, const ProcessGraph& graph,
                   const PageRecord& page, std::string_view file);
// The same, with the figures of the analysis already at hand, for a caller that reads them too.
void writeHtmlPage(OutputBuffer& out, const FigureInput& input, const ProcessGraph& graph, const PageRecord& page,
                   std::string_view file);

} // namespace typvue
