// The US keyboard layout the generated logs type on: the characters of scan codes 02-0D,
// 10-1B, 1E-29 and 2B-35, plain and shifted.
#pragma once

#include <cstdint>
#include <string_view>

namespace usLayout {

struct KeyRow {
    std::uint8_t firstScan;
    std::string_view plain;
    std::string_view shifted;
};

inline constexpr KeyRow keyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

} // namespace usLayout
