// The Windows virtual keys that IDFX logs name their keys by (`VK_BACK`, `VK_E`, `VK_LEFT`):
// each name's readable key name, its class and its cursor move, beside the BIOS keystroke
// words' table. A virtual key says which key was pressed, not what it typed: an IDFX event's
// text is its value, so these rows carry no character.
#pragma once

#include "keys/key_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace typvue {

struct VirtualKeyRow {
    std::string_view virtualKey; // as the log writes it, "VK_BACK"
    // Blank-padded to the full width, no terminating zero, as the keystroke words' names.
    std::array<char, keyNameWidth> keyName;
    KeyClass keyClass;
    KeyMove move;
};

// In byte order of the names, so a name is found by binary search.
extern const std::array<VirtualKeyRow, 172> virtualKeyTable;

// The row of a virtual key's name, or nullptr when the table lacks it.
const VirtualKeyRow* findVirtualKey(std::string_view virtualKey);

// What an IDFX keyboard event does, from its key's name and the text it produced. Backspace,
// Delete and the navigation keys act by their rows whatever their value (Backspace's value is
// the control character U+0008). Any other key with a value types that value: a text key, also
// when the table lacks its name (after a dead key the logger files the character under the
// next key's name). A key with no value changes no text: class other, as are keys the table
// lacks (`known` false, and their name is "Unknown").
KeyAction virtualKeyAction(std::string_view virtualKey, std::string_view value);
// The same for a row findVirtualKey found, or nullptr, for a caller that needs the row too.
KeyAction virtualKeyAction(const VirtualKeyRow* row, std::string_view value);

// The 24-character name of a virtual key, or "Unknown" padded to 24 when the table lacks it.
std::string_view virtualKeyName(std::string_view virtualKey);

// The table a log's keys are named from: the BIOS keystroke words, or the virtual keys, whose
// key is then its row in virtualKeyTable, or virtualKeyTable.size() for a name the table lacks.
enum class KeyTable : std::uint8_t { keystrokeWords, virtualKeys };

// The key's row number in virtualKeyTable, or the table's size when it lacks the name.
std::uint16_t virtualKeyNumber(std::string_view virtualKey);
std::uint16_t virtualKeyNumber(const VirtualKeyRow* row);
// A key of `table` by its number: its 24-character name ("Unknown" padded when the table lacks
// it), and whether the table has it.
std::string_view keyNameIn(KeyTable table, std::uint16_t key);
bool keyKnownIn(KeyTable table, std::uint16_t key);

} // namespace typvue
