/*
 * Turns Windows virtual key names into rows of one compile-time table, and those rows into names,
 * numbers and actions. A name is hashed to a slot of a byte index, and the search walks from there
 * to the matching row or to an empty slot. The row's place in the table is the key's number, and
 * the table's size stands for a name that has no row. The other functions take a row, a name or
 * such a number and build on that search or on the table directly. Table and index are constants
 * made by the compiler, so no call has to come first to set them up.
 */
#include "keys/virtual_keys.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace typvue {

namespace {

// Builds one row while compiling. N is deduced from the literal and counts its terminating zero,
// so the name itself has N - 1 characters. A row given no move gets `none`, as Page Up and Page
// Down do. `virtualKey` is kept as a view, which holds here because the rows pass string literals.
template <std::size_t N>
consteval VirtualKeyRow key(std::string_view virtualKey, const char (&name)[N], KeyClass keyClass,
                            KeyMove move = KeyMove::none) {
    // Without this check a longer name would be cut without notice, since the loop below stops at
    // the column's width.
    static_assert(N - 1 <= keyNameWidth, "key name wider than its column");
    VirtualKeyRow result{virtualKey, {}, keyClass, move};
    // For "Del" N is 4: places 0 to 2 take the letters and places 3 to 23 take blanks, so the
    // literal's terminating zero is not copied.
    for (std::size_t i = 0; i < keyNameWidth; ++i) {
        result.keyName[i] = i < N - 1 ? name[i] : ' ';
    }
    return result;
}

// Padded by hand to the same 24 characters as the rows' names, since callers get it in place of
// one; a change of `keyNameWidth` has to be made here too.
constexpr std::string_view unknownName = "Unknown                 ";

} // namespace

// Letters, digits, the number pad and the OEM keys (whose characters depend on the layout)
// are text keys: what they type is their event's value. Page Up and Page Down move by screens,
// which no text model can follow, so they have no move of their own: the logger's position at
// the next key says where they went.
constexpr std::array<VirtualKeyRow, 172> virtualKeyTable{{
    key("VK_0", "0", KeyClass::text),
    key("VK_1", "1", KeyClass::text),
    key("VK_2", "2", KeyClass::text),
    key("VK_3", "3", KeyClass::text),
    key("VK_4", "4", KeyClass::text),
    key("VK_5", "5", KeyClass::text),
    key("VK_6", "6", KeyClass::text),
    key("VK_7", "7", KeyClass::text),
    key("VK_8", "8", KeyClass::text),
    key("VK_9", "9", KeyClass::text),
    key("VK_A", "A", KeyClass::text),
    key("VK_ACCEPT", "Accept", KeyClass::other),
    key("VK_ADD", "+ (number pad)", KeyClass::text),
    key("VK_APPS", "Applications", KeyClass::other),
    key("VK_ATTN", "Attn", KeyClass::other),
    key("VK_B", "B", KeyClass::text),
    key("VK_BACK", "Backspace", KeyClass::backspace),
    key("VK_BROWSER_BACK", "Browser Back", KeyClass::other),
    key("VK_BROWSER_FAVORITES", "Browser Favorites", KeyClass::other),
    key("VK_BROWSER_FORWARD", "Browser Forward", KeyClass::other),
    key("VK_BROWSER_HOME", "Browser Home", KeyClass::other),
    key("VK_BROWSER_REFRESH", "Browser Refresh", KeyClass::other),
    key("VK_BROWSER_SEARCH", "Browser Search", KeyClass::other),
    key("VK_BROWSER_STOP", "Browser Stop", KeyClass::other),
    key("VK_C", "C", KeyClass::text),
    key("VK_CANCEL", "Break", KeyClass::other),
    key("VK_CAPITAL", "Caps Lock", KeyClass::other),
    key("VK_CLEAR", "Clear", KeyClass::other),
    key("VK_CONTROL", "Ctrl", KeyClass::other),
    key("VK_CONVERT", "Convert", KeyClass::other),
    key("VK_CRSEL", "CrSel", KeyClass::other),
    key("VK_D", "D", KeyClass::text),
    key("VK_DECIMAL", ". (number pad)", KeyClass::text),
    key("VK_DELETE", "Del", KeyClass::deleteKey),
    key("VK_DIVIDE", "/ (number pad)", KeyClass::text),
    key("VK_DOWN", "Down Arrow", KeyClass::navigation, KeyMove::lineDown),
    key("VK_E", "E", KeyClass::text),
    key("VK_END", "End", KeyClass::navigation, KeyMove::lineEnd),
    key("VK_EREOF", "Erase EOF", KeyClass::other),
    key("VK_ESCAPE", "Esc", KeyClass::other),
    key("VK_EXECUTE", "Execute", KeyClass::other),
    key("VK_EXSEL", "ExSel", KeyClass::other),
    key("VK_F", "F", KeyClass::text),
    key("VK_F1", "F1", KeyClass::other),
    key("VK_F10", "F10", KeyClass::other),
    key("VK_F11", "F11", KeyClass::other),
    key("VK_F12", "F12", KeyClass::other),
    key("VK_F13", "F13", KeyClass::other),
    key("VK_F14", "F14", KeyClass::other),
    key("VK_F15", "F15", KeyClass::other),
    key("VK_F16", "F16", KeyClass::other),
    key("VK_F17", "F17", KeyClass::other),
    key("VK_F18", "F18", KeyClass::other),
    key("VK_F19", "F19", KeyClass::other),
    key("VK_F2", "F2", KeyClass::other),
    key("VK_F20", "F20", KeyClass::other),
    key("VK_F21", "F21", KeyClass::other),
    key("VK_F22", "F22", KeyClass::other),
    key("VK_F23", "F23", KeyClass::other),
    key("VK_F24", "F24", KeyClass::other),
    key("VK_F3", "F3", KeyClass::other),
    key("VK_F4", "F4", KeyClass::other),
    key("VK_F5", "F5", KeyClass::other),
    key("VK_F6", "F6", KeyClass::other),
    key("VK_F7", "F7", KeyClass::other),
    key("VK_F8", "F8", KeyClass::other),
    key("VK_F9", "F9", KeyClass::other),
    key("VK_FINAL", "Final", KeyClass::other),
    key("VK_G", "G", KeyClass::text),
    key("VK_H", "H", KeyClass::text),
    key("VK_HANGUL", "Hangul", KeyClass::other),
    key("VK_HANJA", "Hanja", KeyClass::other),
    key("VK_HELP", "Help", KeyClass::other),
    key("VK_HOME", "Home", KeyClass::navigation, KeyMove::lineStart),
    key("VK_I", "I", KeyClass::text),
    key("VK_INSERT", "Ins", KeyClass::other),
    key("VK_J", "J", KeyClass::text),
    key("VK_JUNJA", "Junja", KeyClass::other),
    key("VK_K", "K", KeyClass::text),
    key("VK_KANA", "Kana", KeyClass::other),
    key("VK_KANJI", "Kanji", KeyClass::other),
    key("VK_L", "L", KeyClass::text),
    key("VK_LAUNCH_APP1", "Start Application 1", KeyClass::other),
    key("VK_LAUNCH_APP2", "Start Application 2", KeyClass::other),
    key("VK_LAUNCH_MAIL", "Start Mail", KeyClass::other),
    key("VK_LAUNCH_MEDIA_SELECT", "Select Media", KeyClass::other),
    key("VK_LBUTTON", "Left Mouse Button", KeyClass::other),
    key("VK_LCONTROL", "Left Ctrl", KeyClass::other),
    key("VK_LEFT", "Left Arrow", KeyClass::navigation, KeyMove::left),
    key("VK_LMENU", "Left Alt", KeyClass::other),
    key("VK_LSHIFT", "Left Shift", KeyClass::other),
    key("VK_LWIN", "Left Windows", KeyClass::other),
    key("VK_M", "M", KeyClass::text),
    key("VK_MBUTTON", "Middle Mouse Button", KeyClass::other),
    key("VK_MEDIA_NEXT_TRACK", "Next Track", KeyClass::other),
    key("VK_MEDIA_PLAY_PAUSE", "Play/Pause Media", KeyClass::other),
    key("VK_MEDIA_PREV_TRACK", "Previous Track", KeyClass::other),
    key("VK_MEDIA_STOP", "Stop Media", KeyClass::other),
    key("VK_MENU", "Alt", KeyClass::other),
    key("VK_MODECHANGE", "Mode Change", KeyClass::other),
    key("VK_MULTIPLY", "* (number pad)", KeyClass::text),
    key("VK_N", "N", KeyClass::text),
    key("VK_NEXT", "Page Down", KeyClass::navigation),
    key("VK_NONAME", "No Name", KeyClass::other),
    key("VK_NONCONVERT", "Nonconvert", KeyClass::other),
    key("VK_NUMLOCK", "Num Lock", KeyClass::other),
    key("VK_NUMPAD0", "0 (number pad)", KeyClass::text),
    key("VK_NUMPAD1", "1 (number pad)", KeyClass::text),
    key("VK_NUMPAD2", "2 (number pad)", KeyClass::text),
    key("VK_NUMPAD3", "3 (number pad)", KeyClass::text),
    key("VK_NUMPAD4", "4 (number pad)", KeyClass::text),
    key("VK_NUMPAD5", "5 (number pad)", KeyClass::text),
    key("VK_NUMPAD6", "6 (number pad)", KeyClass::text),
    key("VK_NUMPAD7", "7 (number pad)", KeyClass::text),
    key("VK_NUMPAD8", "8 (number pad)", KeyClass::text),
    key("VK_NUMPAD9", "9 (number pad)", KeyClass::text),
    key("VK_O", "O", KeyClass::text),
    key("VK_OEM_1", "OEM 1", KeyClass::text),
    key("VK_OEM_102", "OEM 102", KeyClass::text),
    key("VK_OEM_2", "OEM 2", KeyClass::text),
    key("VK_OEM_3", "OEM 3", KeyClass::text),
    key("VK_OEM_4", "OEM 4", KeyClass::text),
    key("VK_OEM_5", "OEM 5", KeyClass::text),
    key("VK_OEM_6", "OEM 6", KeyClass::text),
    key("VK_OEM_7", "OEM 7", KeyClass::text),
    key("VK_OEM_8", "OEM 8", KeyClass::text),
    key("VK_OEM_CLEAR", "OEM Clear", KeyClass::other),
    key("VK_OEM_COMMA", "OEM Comma", KeyClass::text),
    key("VK_OEM_MINUS", "OEM Minus", KeyClass::text),
    key("VK_OEM_PERIOD", "OEM Period", KeyClass::text),
    key("VK_OEM_PLUS", "OEM Plus", KeyClass::text),
    key("VK_P", "P", KeyClass::text),
    key("VK_PA1", "PA1", KeyClass::other),
    key("VK_PACKET", "Packet", KeyClass::other),
    key("VK_PAUSE", "Pause", KeyClass::other),
    key("VK_PLAY", "Play", KeyClass::other),
    key("VK_PRINT", "Print", KeyClass::other),
    key("VK_PRIOR", "Page Up", KeyClass::navigation),
    key("VK_PROCESSKEY", "Process", KeyClass::other),
    key("VK_Q", "Q", KeyClass::text),
    key("VK_R", "R", KeyClass::text),
    key("VK_RBUTTON", "Right Mouse Button", KeyClass::other),
    key("VK_RCONTROL", "Right Ctrl", KeyClass::other),
    key("VK_RETURN", "Enter", KeyClass::text),
    key("VK_RIGHT", "Right Arrow", KeyClass::navigation, KeyMove::right),
    key("VK_RMENU", "Right Alt", KeyClass::other),
    key("VK_RSHIFT", "Right Shift", KeyClass::other),
    key("VK_RWIN", "Right Windows", KeyClass::other),
    key("VK_S", "S", KeyClass::text),
    key("VK_SCROLL", "Scroll Lock", KeyClass::other),
    key("VK_SELECT", "Select", KeyClass::other),
    key("VK_SEPARATOR", "Separator (number pad)", KeyClass::text),
    key("VK_SHIFT", "Shift", KeyClass::other),
    key("VK_SLEEP", "Sleep", KeyClass::other),
    key("VK_SNAPSHOT", "Print Screen", KeyClass::other),
    key("VK_SPACE", "Space", KeyClass::text),
    key("VK_SUBTRACT", "- (number pad)", KeyClass::text),
    key("VK_T", "T", KeyClass::text),
    key("VK_TAB", "Tab", KeyClass::text),
    key("VK_U", "U", KeyClass::text),
    key("VK_UP", "Up Arrow", KeyClass::navigation, KeyMove::lineUp),
    key("VK_V", "V", KeyClass::text),
    key("VK_VOLUME_DOWN", "Volume Down", KeyClass::other),
    key("VK_VOLUME_MUTE", "Volume Mute", KeyClass::other),
    key("VK_VOLUME_UP", "Volume Up", KeyClass::other),
    key("VK_W", "W", KeyClass::text),
    key("VK_X", "X", KeyClass::text),
    key("VK_XBUTTON1", "X1 Mouse Button", KeyClass::other),
    key("VK_XBUTTON2", "X2 Mouse Button", KeyClass::other),
    key("VK_Y", "Y", KeyClass::text),
    key("VK_Z", "Z", KeyClass::text),
    key("VK_ZOOM", "Zoom", KeyClass::other),
}};

// Byte order is not number order: VK_F10 to VK_F19 stand before VK_F2, and VK_OEM_102 before
// VK_OEM_2. A row put in the middle raises the number of every row after it, as `virtualKeyNumber`
// counts from the table's start.
static_assert(std::ranges::is_sorted(virtualKeyTable, {}, &VirtualKeyRow::virtualKey),
              "the virtual keys must be in byte order of their names");
// Comparing neighbours is enough because the order checked above puts equal names side by side. A
// second row of the same name would be out of reach, as the search stops at the first match.
static_assert(std::ranges::adjacent_find(virtualKeyTable, {}, &VirtualKeyRow::virtualKey) ==
                  virtualKeyTable.end(),
              "a virtual key named twice");

namespace {

// The table indexed by a hash of the names, open-addressed: a name is found in a probe or two
// instead of a binary search's eight comparisons, and an IDFX log looks up every keystroke's.
constexpr std::size_t indexSize = 512; // a power of two, about three times the table
// The first bound lets a row's number + 1 fit in a byte with 0 left over to mean empty. The second
// keeps more than half the slots empty, and both the building and the search loops need an empty
// slot to end on.
static_assert(virtualKeyTable.size() < 255 && virtualKeyTable.size() < indexSize / 2);

// Gives the slot where a name's search begins. The index is built and searched with this same
// function, so a change to it moves both together.
constexpr std::size_t nameSlot(std::string_view name) {
    // FNV-1a
    const std::uint32_t hash = std::accumulate(name.begin(), name.end(), 2166136261U, [](std::uint32_t sum, char c) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed. The
        // product wraps modulo 2^32, which is well defined for unsigned numbers and part of the
        // hash.
        return (sum ^ static_cast<unsigned char>(c)) * 16777619U;
    });
    // As the size is a power of two, the mask keeps the low nine bits, the same as the remainder
    // by 512, and gives 0 to 511.
    return hash & (indexSize - 1);
}

// Each slot holds its row's number + 1; 0 is an empty slot, where a search ends.
consteval std::array<std::uint8_t, indexSize> makeRowIndex() {
    // The braces set every slot to 0, so all start out empty.
    std::array<std::uint8_t, indexSize> index{};
    for (std::size_t row = 0; row < virtualKeyTable.size(); ++row) {
        std::size_t slot = nameSlot(virtualKeyTable[row].virtualKey);
        // When another name holds the slot, the next one is tried, and after 511 comes 0. A row
        // may thus sit some slots past its own hash, with no empty slot between.
        while (index[slot] != 0) {
            slot = (slot + 1) & (indexSize - 1);
        }
        // VK_BACK is row 16, so its slot holds 17.
        index[slot] = static_cast<std::uint8_t>(row + 1);
    }
    return index;
}

// Being constexpr, it is ready before any code runs, so a lookup made while other globals are
// being set up also works.
constexpr std::array<std::uint8_t, indexSize> rowIndex = makeRowIndex();

} // namespace

// Takes the same steps as `makeRowIndex`: start at the name's slot, go on by one and wrap at the
// end. The match is exact, so "vk_back" is not found. The row returned belongs to the table and
// stays valid for the whole run.
const VirtualKeyRow* findVirtualKey(std::string_view virtualKey) {
    for (std::size_t slot = nameSlot(virtualKey);; slot = (slot + 1) & (indexSize - 1)) {
        const std::uint8_t row = rowIndex[slot];
        // Rows are not taken out of the index, so an empty slot proves the name absent: had it a
        // row, that row would have been put here or earlier.
        if (row == 0) {
            return nullptr;
        }
        // Different names can share a slot, so the whole name is compared. The - 1 undoes the + 1
        // of the index.
        if (virtualKeyTable[row - 1].virtualKey == virtualKey) {
            return &virtualKeyTable[row - 1];
        }
    }
}

KeyAction virtualKeyAction(std::string_view virtualKey, std::string_view value) {
    return virtualKeyAction(findVirtualKey(virtualKey), value);
}

// Leaves `character` at 0 for every key, since a row has none; `nextEntry` fills it in from the
// converted value when the class is text.
KeyAction virtualKeyAction(const VirtualKeyRow* row, std::string_view value) {
    KeyAction action;
    action.known = row != nullptr;
    // Rows of class text and other both fall to the value: VK_E with an empty value comes out as
    // other, and VK_F5 with a value as text. Backspace, Delete and navigation keys skip that test,
    // so Backspace's control character is not taken for typed text. The null test must come first,
    // as the row is read after it.
    if (row != nullptr && row->keyClass != KeyClass::text && row->keyClass != KeyClass::other) {
        action.keyClass = row->keyClass;
        action.move = row->move;
    } else {
        // A name without a row comes here too, so it can be of class text while `known` is false.
        // The move stays `none`.
        action.keyClass = value.empty() ? KeyClass::other : KeyClass::text;
    }
    return action;
}

std::string_view virtualKeyName(std::string_view virtualKey) {
    const VirtualKeyRow* row = findVirtualKey(virtualKey);
    // The length is given outright because the stored name has no terminating zero. Both results
    // view constants, so they outlive the call.
    return row == nullptr ? unknownName : std::string_view(row->keyName.data(), row->keyName.size());
}

std::uint16_t virtualKeyNumber(std::string_view virtualKey) {
    return virtualKeyNumber(findVirtualKey(virtualKey));
}

// The number is the distance from the table's start, so `row` must point into `virtualKeyTable`
// itself; a copy of a row would give a meaningless number. VK_0 gives 0, VK_A gives 10, and
// nullptr gives 172, one past the last row.
std::uint16_t virtualKeyNumber(const VirtualKeyRow* row) {
    return static_cast<std::uint16_t>(row == nullptr ? virtualKeyTable.size()
                                                     : static_cast<std::size_t>(row - virtualKeyTable.data()));
}

// The same number means different keys in the two tables: 16 is Backspace among the virtual keys
// but a keystroke word in the other. It has to come with the `keyTable` of the log it was read
// from.
std::string_view keyNameIn(KeyTable table, std::uint16_t key) {
    if (table == KeyTable::keystrokeWords) {
        return lookupKeyName(key);
    }
    // Catches the table's size, which stands for a name without a row, and anything larger, before
    // the number is used as an index.
    if (key >= virtualKeyTable.size()) {
        return unknownName;
    }
    return {virtualKeyTable[key].keyName.data(), virtualKeyTable[key].keyName.size()};
}

// For the virtual keys the bound is the one `keyNameIn` tests, so a key is known here exactly when
// that function finds it a row.
bool keyKnownIn(KeyTable table, std::uint16_t key) {
    return table == KeyTable::keystrokeWords ? keyAction(key).known : key < virtualKeyTable.size();
}

} // namespace typvue
