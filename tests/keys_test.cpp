#include "keys/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using typvue::keyNameTable;
using typvue::lookupKeyName;

std::string padded(const std::string& name) {
    return name + std::string(24 - name.size(), ' ');
}

// The table's size is its type, and distinct words are checked when it is compiled.
TEST(KeyNameTable, HoldsDistinctFullWidthNames) {
    std::set<std::string> names;
    for (const auto& row : keyNameTable) {
        const std::string name(row.keyName.data(), row.keyName.size());
        names.insert(name);
        EXPECT_NE(name.front(), ' ') << std::hex << row.keyWord;
        EXPECT_EQ(name.find('\0'), std::string::npos) << std::hex << row.keyWord;
        // Each row is found by its own word, so no earlier row shadows it.
        EXPECT_EQ(lookupKeyName(row.keyWord), name) << std::hex << row.keyWord;
    }
    EXPECT_EQ(names.size(), keyNameTable.size());
    EXPECT_EQ(names.count(padded("Unknown")), 0u);
}

TEST(KeyNameLookup, NamesWholeWords) {
    const struct {
        std::uint16_t keyWord;
        const char* name;
    } cases[] = {
        {0x011B, "Esc"},
        {0x2B5C, "\\"},
        {0x2822, "\""},
        {0x1C0D, "Enter"}, // shares its ASCII value with Ctrl M
        {0x320D, "Ctrl M"},
        {0x326D, "m"}, // shares its scan code with Ctrl M
        {0xE00A, "Ctrl Enter (number pad)"},
        {0x1C0A, "Ctrl Enter"},
        {0xE00D, "Enter (number keypad)"},
        {0x47E0, "Gray Home"}, // grey block: 0xE0 low byte
        {0x4700, "Home"},      // keypad: 0x00 low byte
        {0x9500, "Ctrl ,  (number pad)"},
        {0x2B1C, "Ctrl \\"},
        {0x2B00, "Alt \\"},
        {0xA300, "Alt Gray Delete"}, // last row
        {0x0000, "Unknown"},
        {0xFFFF, "Unknown"},
        {0x1C0E, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lookupKeyName(c.keyWord), padded(c.name)) << std::hex << c.keyWord;
    }
}

// Every word gets the name a plain scan of the table, first row to last, would give it.
TEST(KeyNameLookup, AgreesWithAPlainScanForEveryWord) {
    for (unsigned word = 0; word <= 0xFFFF; ++word) {
        std::string expected = padded("Unknown");
        for (const auto& row : keyNameTable) {
            if (row.keyWord == word) {
                expected.assign(row.keyName.data(), row.keyName.size());
                break;
            }
        }
        ASSERT_EQ(lookupKeyName(static_cast<std::uint16_t>(word)), expected) << std::hex << word;
    }
}

} // namespace
