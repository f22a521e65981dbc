#include "session/replay_edits.h"

namespace typvue {

ReplayEdit replayEdit(const EntryEffect& effect, std::uint64_t cursorBefore, std::uint64_t cursor) {
    ReplayEdit edit{.offset = static_cast<std::uint32_t>(cursor), .interval = effect.interval.value_or(0)};
    if (effect.action.keyClass == KeyClass::text) {
        edit.kind = EditKind::insert;
        edit.offset = static_cast<std::uint32_t>(cursor - 1);
        edit.character = effect.action.character;
    } else if (effect.removed) {
        // Backspace leaves the cursor where the character was, and so does Delete.
        edit.kind = EditKind::remove;
        edit.character = static_cast<char>(effect.removedCharacter);
    } else if (cursor != cursorBefore) {
        edit.kind = EditKind::cursor;
    }
    return edit;
}

void addReplayEntry(ReplayEdits& r, std::uint32_t tickCount, const EntryEffect& effect, std::uint64_t cursor) {
    if (r.leftOut) {
        return;
    }
    if (!effect.keystroke) {
        return;
    }
    if (++r.keystrokes > maxReplayKeystrokes) {
        r.leftOut = true;
        r.edits = {};
        return;
    }
    if (r.keystrokes == 1) {
        r.firstTicks = tickCount;
    }
    r.edits.push_back(replayEdit(effect, r.cursor, cursor));
    r.cursor = cursor;
}

} // namespace typvue
