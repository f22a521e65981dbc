/*
 * Checks the table of virtual key names and the functions that read it. Each row must be found
 * again by its own key, a list of keys from sample sessions must be present, and a key with its
 * value must give the expected class, move and display name. Display names have a fixed width of
 * 24 characters, so expected names go through one padding helper. In the last test the key settles
 * the deleting and navigation classes, while for the other keys the value decides between text and
 * other.
 */
#include "keys/virtual_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using typvue::findVirtualKey;
using typvue::KeyClass;
using typvue::KeyMove;
using typvue::virtualKeyAction;
using typvue::virtualKeyName;
using typvue::virtualKeyTable;

std::string padded(const std::string& name) {
    // "Del" gets 21 blanks. A name may have at most 24 characters: the subtraction is unsigned and
    // would wrap for a longer one.
    return name + std::string(24 - name.size(), ' ');
}

TEST(VirtualKeyTable, HoldsDistinctNamesEachFoundByItsOwnKey) {
    std::set<std::string> names;
    for (const auto& row : virtualKeyTable) {
        // Built from pointer and size, so the padding blanks stay part of the name.
        const std::string name(row.keyName.data(), row.keyName.size());
        names.insert(name);
        EXPECT_EQ(row.virtualKey.substr(0, 3), "VK_") << row.virtualKey;
        EXPECT_NE(name.front(), ' ') << row.virtualKey;
        // Compares addresses, not contents: if two rows had the same key, the lookup could return
        // only one of them and the other would fail here.
        EXPECT_EQ(findVirtualKey(row.virtualKey), &row) << row.virtualKey;
        EXPECT_EQ(virtualKeyName(row.virtualKey), name) << row.virtualKey;
    }
    // The set drops duplicates, so equal sizes mean that no two keys share a display name.
    EXPECT_EQ(names.size(), virtualKeyTable.size());
    // "Unknown" is the answer for a key the table lacks, so no row may carry it as its own name.
    EXPECT_EQ(names.count(padded("Unknown")), 0u);
}

// Every key name the public sample sessions hold.
TEST(VirtualKeyTable, KnowsEveryKeyTheSampleSessionsName) {
    for (const char* name :
         {"VK_SPACE", "VK_E", "VK_I", "VK_N", "VK_BACK", "VK_A", "VK_S", "VK_R", "VK_T", "VK_D",
          "VK_H", "VK_RIGHT", "VK_L", "VK_U", "VK_LEFT", "VK_M", "VK_O", "VK_C", "VK_G", "VK_B",
          "VK_K", "VK_F", "VK_W", "VK_OEM_PERIOD", "VK_OEM_COMMA", "VK_V", "VK_Z", "VK_P",
          "VK_OEM_7", "VK_DELETE", "VK_RETURN", "VK_J", "VK_OEM_3", "VK_UP", "VK_END", "VK_DOWN",
          "VK_2", "VK_Y", "VK_X", "VK_Q", "VK_9", "VK_8", "VK_HOME"}) {
        EXPECT_NE(findVirtualKey(name), nullptr) << name;
    }
}

TEST(VirtualKeyAction, ClassAndMoveFromTheKeyTextFromTheValue) {
    const struct {
        const char* key;
        const char* value;
        KeyClass keyClass;
        // Page Up and Page Down count as navigation but have no move, so the class alone does not
        // tell whether the cursor goes anywhere.
        KeyMove move;
        // False when the table lacks the key; the value still sets the class, so an unknown key
        // that typed "x" is text. Names match by case: "vk_back" is unknown.
        bool known;
        const char* name;
    } cases[] = {
        {"VK_BACK", "\x08", KeyClass::backspace, KeyMove::none, true, "Backspace"},
        {"VK_BACK", "", KeyClass::backspace, KeyMove::none, true, "Backspace"},
        {"VK_DELETE", "", KeyClass::deleteKey, KeyMove::none, true, "Del"},
        {"VK_LEFT", "", KeyClass::navigation, KeyMove::left, true, "Left Arrow"},
        {"VK_RIGHT", "", KeyClass::navigation, KeyMove::right, true, "Right Arrow"},
        {"VK_UP", "", KeyClass::navigation, KeyMove::lineUp, true, "Up Arrow"},
        {"VK_DOWN", "", KeyClass::navigation, KeyMove::lineDown, true, "Down Arrow"},
        {"VK_HOME", "", KeyClass::navigation, KeyMove::lineStart, true, "Home"},
        {"VK_END", "", KeyClass::navigation, KeyMove::lineEnd, true, "End"},
        {"VK_PRIOR", "", KeyClass::navigation, KeyMove::none, true, "Page Up"},
        {"VK_NEXT", "", KeyClass::navigation, KeyMove::none, true, "Page Down"},
        {"VK_E", "e", KeyClass::text, KeyMove::none, true, "E"},
        {"VK_SPACE", " ", KeyClass::text, KeyMove::none, true, "Space"},
        {"VK_RETURN", "\n", KeyClass::text, KeyMove::none, true, "Enter"},
        {"VK_OEM_PERIOD", ".", KeyClass::text, KeyMove::none, true, "OEM Period"},
        // After a dead key the character comes under the next key's name.
        {"VK_A", "\xC3\xA4", KeyClass::text, KeyMove::none, true, "A"},
        // A paste: the whole text is the value.
        {"VK_V", "pasted text", KeyClass::text, KeyMove::none, true, "V"},
        // A key that typed nothing (a shortcut, a dead key's first press) changes no text.
        {"VK_V", "", KeyClass::other, KeyMove::none, true, "V"},
        {"VK_OEM_3", "", KeyClass::other, KeyMove::none, true, "OEM 3"},
        {"VK_SHIFT", "", KeyClass::other, KeyMove::none, true, "Shift"},
        {"VK_F5", "", KeyClass::other, KeyMove::none, true, "F5"},
        {"VK_CAPITAL", "", KeyClass::other, KeyMove::none, true, "Caps Lock"},
        {"VK_NOT_A_KEY", "x", KeyClass::text, KeyMove::none, false, "Unknown"},
        {"VK_NOT_A_KEY", "", KeyClass::other, KeyMove::none, false, "Unknown"},
        {"", "", KeyClass::other, KeyMove::none, false, "Unknown"},
        {"vk_back", "", KeyClass::other, KeyMove::none, false, "Unknown"},
    };
    for (const auto& c : cases) {
        const auto action = virtualKeyAction(c.key, c.value);
        EXPECT_EQ(action.keyClass, c.keyClass) << c.key << " '" << c.value << "'";
        EXPECT_EQ(action.move, c.move) << c.key;
        EXPECT_EQ(action.known, c.known) << c.key;
        // Stays 0 even for text keys: what was typed is in the value, which may hold several bytes
        // or a whole paste.
        EXPECT_EQ(action.character, 0) << c.key;
        EXPECT_EQ(virtualKeyName(c.key), padded(c.name)) << c.key;
    }
}

} // namespace
