// The PC BIOS keystroke words: each word's name as the report's key column shows it, and what
// the key does to a text being typed (its class, the character it inserts, the cursor move).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace typvue {

inline constexpr std::size_t keyNameWidth = 24;

enum class KeyClass : std::uint8_t { text, backspace, deleteKey, navigation, other };
inline constexpr std::size_t keyClassCount = 5;

// The cursor moves of the navigation keys; the grey twins move as the keypad's.
enum class KeyMove : std::uint8_t {
    none,
    left,
    right,
    lineUp,
    lineDown,
    lineStart,
    lineEnd,
    wordLeft,
    wordRight,
    textStart,
    textEnd,
};

struct KeyNameRow {
    std::uint16_t keyWord;
    // Blank-padded to the full width, no terminating zero.
    std::array<char, keyNameWidth> keyName;
    KeyClass keyClass;
    KeyMove move;
    char character; // what a text key inserts, code page 437
};

extern const std::array<KeyNameRow, 309> keyNameTable;

// What a word does. Words the table lacks act by the fallback rule: a printable ASCII value
// or a code page 437 byte, other than the grey keys' 0xE0 marker, is typed as that character;
// anything else inserts nothing.
struct KeyAction {
    KeyClass keyClass = KeyClass::other;
    KeyMove move = KeyMove::none;
    char character = 0;
    bool known = false; // false: the table lacks the word, and its name is "Unknown"
};

// Every word's action, made once from the rows and the rule, to be indexed by the word: it is
// read for every keystroke.
const KeyAction* keyActions();
inline KeyAction keyAction(std::uint16_t keyWord) {
    return keyActions()[keyWord];
}

struct KeyInfo {
    std::string_view name; // 24 characters
    KeyAction action;
};

KeyInfo lookupKey(std::uint16_t keyWord);

// The 24-character name of `keyWord`, or "Unknown" padded to 24 when the table lacks it.
std::string_view lookupKeyName(std::uint16_t keyWord);

// The class as the machine outputs name it: "text", "backspace", "delete", "navigation", "other".
std::string_view keyClassName(KeyClass keyClass);

} // namespace typvue
