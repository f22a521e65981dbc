#include "session/snotation.h"

namespace typvue {

void addToSnotation(SNotation& n, const EntryEffect& effect, std::uint64_t cursor) {
    if (!effect.keystroke) {
        return;
    }
    if (effect.revisionEnded != nullptr) {
        n.revision = 0;
    }
    if (effect.revisionBegun != 0) {
        n.revision = effect.revisionBegun;
        addBreakMark(n.text, n.writingStopped, n.revision);
    }
    if (effect.action.keyClass == KeyClass::text) {
        addCharacter(n.text, cursor - 1, effect.action.character, n.revision);
        n.writingStopped = cursor;
        ++n.typed;
    } else if (effect.removed) {
        // Backspace leaves the cursor where the character was, and so does Delete.
        removeCharacter(n.text, cursor, n.revision);
        n.writingStopped = cursor;
    }
}

} // namespace typvue
