// One entry of a keystroke log as every reader hands it to the analysis, whatever the log's
// format: a time in the log's own clock units, and a key with its class, move and text, or a
// comment, or text put in without keys; what a logger that follows the document saw beside
// the key (where the cursor stood, the text's length, a range the key replaced) comes with it
// when the log has it. The analysis knows logs by these entries alone.
#pragma once

#include "clock/log_clock.h"
#include "keys/key_names.h"
#include "keys/virtual_keys.h"
#include "log/log_characters.h"

#include <cstdint>
#include <string_view>

namespace typvue {

enum class EntryKind : std::uint8_t {
    keystroke,
    comment,
    placed, // text put into the document without keystrokes: it is no keystroke and has no interval
};

// Characters [start, end) of the text.
struct TextRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// What a logger that follows the document says about a key, beside the key itself.
struct LoggedEdit {
    bool hasPosition = false;
    bool hasLength = false;
    bool replaces = false;
    bool paste = false;         // the key put in a pasted text, its whole text
    bool beyondStart = false;   // the position stood before the text's start, and is 0 here
    std::uint64_t position = 0; // where the cursor stood before the key
    std::int64_t length = 0;    // the text's length before the key, as the logger counted it
    TextRange replaced;         // removed before the key's text goes in
};

struct Entry {
    EntryKind kind = EntryKind::keystroke;
    std::uint32_t tickCount = 0; // in the log's clock units
    std::uint16_t key = 0;       // the key's identity in the log's key table
    KeyAction action;            // what the key does; its character is its text's first
    // A comment's text or placed text, as stored. A keystroke's text when it types anything but
    // its action's one character: a paste, or a replacement's new text (possibly none). The
    // bytes are characters of the log's character table, valid until the next entry is read.
    std::string_view text;
    bool typesText = false; // the keystroke types `text` in place of its action's character
    // Null when the log says nothing beside the key, as a Typtra log never does.
    const LoggedEdit* logged = nullptr;
};

// What a log says about itself, before its first entry.
struct EntryHeader {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::uint32_t startTicks = 0; // the time of day the log began, in its clock units
    // The time of day of an entry is its tick count plus this, in the clock's units.
    std::int64_t dayOffset = 0;
    std::string_view creator; // as stored; valid until the reader's next read
    std::string_view participant;
    std::string_view language;
    KeyTable keyTable = KeyTable::keystrokeWords;
    // What the log's times count in, and what its text's bytes stand for; none is code page
    // 437. The table is the reader's: it may grow as the log is read, and outlives the
    // analysis of the log.
    LogClock clock = tickClock;
    const CharacterTable* characters = nullptr;
    // The log says where the cursor stands before each key, so the analysis counts the moves
    // no key made, the lengths that disagree, pastes and the like, and the outputs show them.
    bool followsDocument = false;
};

} // namespace typvue
