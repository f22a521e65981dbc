// S-notation: the full text with each revision in place, insertions and deletions as groups
// numbered by their revision, and a break mark where each revision began. It is recorded as
// the keystrokes come and read once, as a stream of events, by every output that shows it.
// The grouping rules live here alone, so no two outputs can group it differently.
#pragma once

#include "session/full_text.h"
#include "session/writing_measures.h"

#include <cstddef>
#include <cstdint>

namespace typvue {

// No bound on where the notation is edited: far past any text's length, so that it can move
// with the text both ways without a test.
inline constexpr std::uint64_t unboundedNotation = std::uint64_t{1} << 62;

struct SNotation {
    FullText text;
    // Edits at or past this live position are left out, and it moves with the edits before it.
    // A reader that shows only the notation's start sets it once it knows that no character
    // there can come within what it shows; the text past it is then stale and never read.
    std::uint64_t keptBefore = unboundedNotation;
    std::uint64_t revision = 0; // the revision under way, 0 when none
    // The cursor as the last keystroke that changed the text left it: where writing stopped.
    std::uint64_t writingStopped = 0;
    std::uint64_t typed = 0; // the characters the full text holds, removed ones included
};
// Follows the keystroke the effect tells of; `cursor` is the cursor after it.
void addToSnotation(SNotation& notation, const EntryEffect& effect, std::uint64_t cursor);
// After the last keystroke, before the notation is read.
inline void settleSnotation(SNotation& notation) {
    settleFullText(notation.text);
}

// The events, in text order, that a sink of S-notation is given:
//   openInsertion(n), closeInsertion(n), openDeletion(n), closeDeletion(n): the groups,
//     deletions always inside any insertion open around them;
//   breakMark(n): where revision n began;
//   character(c): a code page 437 character.
// Before each character the sink's wantsMore() says whether it takes any more of them. A sink
// that has characters(run) takes them all, and is given the characters between two events as
// one run instead.
// Groups are flat: an insertion inside an earlier one splits it. A break mark stands inside a
// group only when the characters on both sides of it are in that group.
//
// When the sink wants no more, the groups still open are closed and the break marks waiting
// for a character are dropped. Returns whether the sink stopped the stream before its end.
template <typename Sink> bool readSnotation(const SNotation& notation, Sink& sink);

namespace snotation_detail {

// The groups open in the stream, and the break marks waiting for the next character: they go
// inside or outside the groups by what that character is in. Instead of a list of them, which
// grows with a pile of break marks at one place, the first one's number and a reading from
// just after it are kept, and the rest read again once the character is known.
struct Groups {
    std::uint64_t insertion = 0; // the open insertion's number, 0 when none
    std::uint64_t deletion = 0;  // the open deletion's
    std::uint64_t breaks = 0;    // waiting
    std::uint64_t firstBreak = 0; // the first one's number
    FullTextReading breaksAt;     // just after the first
};

template <typename Sink> void putBreaks(Groups& g, Sink& sink) {
    if (g.breaks == 0) {
        return;
    }
    sink.breakMark(g.firstBreak);
    for (; g.breaks > 1; --g.breaks) {
        sink.breakMark(nextStep(g.breaksAt).number);
    }
    g.breaks = 0;
}

template <typename Sink> void closeDeletion(Groups& g, Sink& sink) {
    if (g.deletion != 0) {
        sink.closeDeletion(g.deletion);
        g.deletion = 0;
    }
}

template <typename Sink> void closeInsertion(Groups& g, Sink& sink) {
    closeDeletion(g, sink);
    if (g.insertion != 0) {
        sink.closeInsertion(g.insertion);
        g.insertion = 0;
    }
}

} // namespace snotation_detail

template <typename Sink> bool readSnotation(const SNotation& notation, Sink& sink) {
    using namespace snotation_detail;
    Groups g;
    FullTextReading reading = readFullText(notation.text);
    for (;;) {
        const FullTextStep step = nextStep(reading);
        if (step.end) {
            break;
        }
        if (step.breakMark) {
            if (g.breaks++ == 0) {
                g.firstBreak = step.number;
                g.breaksAt = reading;
            }
            continue;
        }
        if (!sink.wantsMore()) {
            closeInsertion(g, sink);
            return true;
        }
        if (step.insertion != g.insertion) {
            closeInsertion(g, sink);
            putBreaks(g, sink);
            if (step.insertion != 0) {
                sink.openInsertion(step.insertion);
            }
            g.insertion = step.insertion;
        }
        if (step.deletion != g.deletion) {
            closeDeletion(g, sink);
            putBreaks(g, sink);
            if (step.deletion != 0) {
                sink.openDeletion(step.deletion);
            }
            g.deletion = step.deletion;
        }
        putBreaks(g, sink);
        // The rest of the run is in the same groups, with no break mark before it.
        if constexpr (requires { sink.characters(step.characters); }) {
            sink.characters(step.characters);
        } else {
            sink.character(step.characters[0]);
            for (std::size_t i = 1; i < step.characters.size(); ++i) {
                if (!sink.wantsMore()) {
                    closeInsertion(g, sink);
                    return true;
                }
                sink.character(step.characters[i]);
            }
        }
    }
    closeInsertion(g, sink);
    putBreaks(g, sink);
    return false;
}

} // namespace typvue
