/*
 * Turns each entry's effect into at most one replay edit. An edit the analysis recorded whole is
 * translated from that record; a plain key's is worked out from its class, what it removed and the
 * cursor on either side of it. Entries must come in log order, since the cursor one leaves is the
 * next one's starting point.
 */
#include "session/replay_edits.h"

namespace typvue {

ReplayEdit replayEdit(const EntryEffect& effect, std::uint64_t cursorBefore, std::uint64_t cursor) {
    ReplayEdit edit{.offset = static_cast<std::uint32_t>(cursor), .interval = effect.interval.value_or(0)};
    if (effect.action.keyClass == KeyClass::text) {
        edit.kind = EditKind::insert;
        // The cursor already stands past the new character: typed at 7, it leaves the cursor at 8
        // and the edit at 7.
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

namespace {

// An edit the analysis did at once; one of a single character stays the short kind.
ReplayEdit replayEdit(const EntryEdit& e, std::uint32_t interval) {
    ReplayEdit edit{.offset = static_cast<std::uint32_t>(e.at), .interval = interval};
    if (e.removed == 0 && e.inserted.size() == 1) {
        edit.kind = EditKind::insert;
        // Safe to take only because the size was checked: front() of an empty view is undefined.
        edit.character = e.inserted.front();
    } else if (e.removed == 1 && e.removedText.size() == 1 && e.inserted.empty()) {
        edit.kind = EditKind::remove;
        edit.character = e.removedText.front();
    } else if (e.removed > 0 || !e.inserted.empty()) {
        edit.kind = EditKind::several;
        edit.removed = e.removedText;
        edit.inserted = e.inserted;
    } else {
        edit.kind = EditKind::cursor;
    }
    return edit;
}

} // namespace

bool addReplayEntry(ReplayEdits& r, std::uint32_t tickCount, const EntryEffect& effect, std::uint64_t cursor,
                    ReplayEdit& edit) {
    if (r.leftOut) {
        return false;
    }
    if (!effect.keystroke && effect.edit == nullptr) {
        return false;
    }
    // Counted before the test, so the 1,000,000th edit is still taken and the next one sets
    // `leftOut` for good.
    if (++r.keystrokes > maxReplayKeystrokes) {
        r.leftOut = true;
        return false;
    }
    if (r.keystrokes == 1) {
        r.firstTicks = tickCount;
    }
    if (effect.edit != nullptr) [[unlikely]] {
        edit = replayEdit(*effect.edit, effect.keystroke ? effect.interval.value_or(0) : 0);
    } else {
        edit = replayEdit(effect, r.cursor, cursor);
    }
    // Moved on only after the edit is made, which compares the old cursor with the new.
    r.cursor = cursor;
    return true;
}

} // namespace typvue
