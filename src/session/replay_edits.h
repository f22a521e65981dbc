// A session's keystrokes as the primitive edits that replay it: each keystroke inserts a
// character at an offset, removes one (named, so that the edit can be undone), sets the
// cursor, does nothing, or, for a paste, a replacement or text placed without keys, removes
// several characters and inserts several. A replay applies them forward and backward without
// knowing any key.
#pragma once

#include "session/writing_measures.h"

#include <cstdint>
#include <string_view>

namespace typvue {

enum class EditKind : std::uint8_t { none, insert, remove, cursor, several };

// After an insertion the cursor stands at offset + 1, after several characters' edit after its
// inserted text, after the others at offset.
struct ReplayEdit {
    std::uint32_t offset = 0;
    std::uint32_t interval = 0; // ticks since the keystroke before, 0 for the first
    EditKind kind = EditKind::none;
    char character = 0; // code page 437: the one inserted or removed
    // Of kind `several`: `removed` went from the offset, then `inserted` came in there. Both
    // are characters of the log's character table, valid while the entry's effect is.
    std::string_view removed;
    std::string_view inserted;
};

// The edit of the keystroke the effect tells of; `cursor` is the cursor after it and
// `cursorBefore` the one before. The effect must carry the removed character.
ReplayEdit replayEdit(const EntryEffect& effect, std::uint64_t cursorBefore, std::uint64_t cursor);

// Beyond this many keystrokes a replay is left out: its edits would outgrow any page.
inline constexpr std::uint64_t maxReplayKeystrokes = 1'000'000;

// Follows the log entry by entry, up to maxReplayKeystrokes. The edits themselves go to the
// one who keeps them, one at a time, so that none is held twice.
struct ReplayEdits {
    std::uint64_t keystrokes = 0; // the edits, placed text counted
    std::uint64_t cursor = 0;
    std::uint32_t firstTicks = 0; // the first keystroke's tick count
    bool leftOut = false;         // more keystrokes than a replay holds; the edits are dropped
};
// Text placed without keys takes an edit of its own, as it is an entry of its own. Says
// whether the entry took an edit the replay holds, which `edit` then is; once the replay is
// left out the keeper drops the edits it holds.
bool addReplayEntry(ReplayEdits& replay, std::uint32_t tickCount, const EntryEffect& effect, std::uint64_t cursor,
                    ReplayEdit& edit);

} // namespace typvue
