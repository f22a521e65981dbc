// The program's text model driven by the same edits as the plain-string reference, for the
// tests and the fuzzer that compare the two. Header only: the support library itself does
// not depend on the program.
#pragma once

#include "plain_text.h"
#include "session/text_model.h"

namespace support {

inline void applyEdit(typvue::TextModel& text, Edit edit, char c) {
    switch (edit) {
    case Edit::insert: typvue::insertCharacter(text, c); break;
    case Edit::backspace: typvue::removeBeforeCursor(text); break;
    case Edit::del: typvue::removeAtCursor(text); break;
    case Edit::left: typvue::moveLeft(text); break;
    case Edit::right: typvue::moveRight(text); break;
    case Edit::home: typvue::moveLineStart(text); break;
    case Edit::end: typvue::moveLineEnd(text); break;
    case Edit::up: typvue::moveLineUp(text); break;
    case Edit::down: typvue::moveLineDown(text); break;
    case Edit::wordLeft: typvue::moveWordLeft(text); break;
    case Edit::wordRight: typvue::moveWordRight(text); break;
    case Edit::textStart: typvue::moveTextStart(text); break;
    case Edit::textEnd: typvue::moveTextEnd(text); break;
    }
}

} // namespace support
