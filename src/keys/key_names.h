// Names of the PC BIOS keystroke words, as shown in the report's key column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace typvue {

inline constexpr std::size_t keyNameWidth = 24;

struct KeyNameRow {
    std::uint16_t keyWord;
    // Blank-padded to the full width, no terminating zero.
    std::array<char, keyNameWidth> keyName;
};

extern const std::array<KeyNameRow, 309> keyNameTable;

// The 24-character name of `keyWord`, or "Unknown" padded to 24 when the table lacks it.
std::string_view lookupKeyName(std::uint16_t keyWord);

} // namespace typvue
