#include "session/snotation.h"

#include <algorithm>

namespace typvue {

namespace {

// An edit of more than one character: the removal is one revision and the new text another, or
// the new text goes on the revision under way, or none.
[[gnu::noinline]] void addEdit(SNotation& n, const EntryEffect& effect, std::uint64_t cursor) {
    const EntryEdit& e = *effect.edit;
    if (effect.earlierRevisionEnded != nullptr || effect.revisionEnded != nullptr) {
        n.revision = 0;
    }
    if (e.removalBegun && n.writingStopped < n.keptBefore) {
        addBreakMark(n.text, n.writingStopped, e.removedIn);
    }
    if (e.at < n.keptBefore) {
        // What goes past the bound is left out with it.
        const std::uint64_t kept = std::min<std::uint64_t>(e.removed, n.keptBefore - e.at);
        removeCharacters(n.text, e.at, kept, e.removedIn);
        n.keptBefore -= kept;
    }
    if (effect.keystroke && e.removed > 0) {
        n.writingStopped = e.at;
    } else if (!effect.keystroke && n.writingStopped > e.at) {
        // Text placed without keys moves where writing stopped as it moves the text.
        n.writingStopped = std::max<std::uint64_t>(e.at, n.writingStopped - std::min(n.writingStopped - e.at, e.removed));
    }
    if (e.insertionBegun && n.writingStopped < n.keptBefore) {
        addBreakMark(n.text, n.writingStopped, e.insertedIn);
    }
    if (e.at < n.keptBefore) {
        addCharacters(n.text, e.at, e.inserted, e.insertedIn);
        n.keptBefore += e.inserted.size();
    }
    if (effect.keystroke) {
        n.typed += e.inserted.size();
        n.writingStopped = cursor;
        n.revision = e.underWay;
    } else {
        n.typed += e.inserted.size();
        if (n.writingStopped >= e.at && !e.inserted.empty()) {
            n.writingStopped += e.inserted.size();
        }
    }
}

} // namespace

void addToSnotation(SNotation& n, const EntryEffect& effect, std::uint64_t cursor) {
    if (effect.edit != nullptr) [[unlikely]] {
        return addEdit(n, effect, cursor);
    }
    if (!effect.keystroke) {
        return;
    }
    if (effect.revisionEnded != nullptr) {
        n.revision = 0;
    }
    if (effect.revisionBegun != 0) {
        n.revision = effect.revisionBegun;
        if (n.writingStopped < n.keptBefore) {
            addBreakMark(n.text, n.writingStopped, n.revision);
        }
    }
    if (effect.action.keyClass == KeyClass::text) {
        if (cursor - 1 < n.keptBefore) {
            addCharacter(n.text, cursor - 1, effect.action.character, n.revision);
            ++n.keptBefore;
        }
        n.writingStopped = cursor;
        ++n.typed;
    } else if (effect.removed) {
        // Backspace leaves the cursor where the character was, and so does Delete.
        if (cursor < n.keptBefore) {
            removeCharacter(n.text, cursor, n.revision);
            --n.keptBefore;
        }
        n.writingStopped = cursor;
    }
}

} // namespace typvue
