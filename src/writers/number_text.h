// Numbers as text without printf: no locale, no allocation for the machine outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace typvue {

// Room for any double in 17 significant digits and any 64-bit integer.
struct NumberText {
    std::array<char, 32> bytes{};
    std::size_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
};

// 17 significant digits, byte for byte what printf's %.17g writes: enough to read back the
// same double.
NumberText roundTripText(double value);
// The shortest text that reads back as the same double: 0.1 is "0.1".
NumberText shortestText(double value);
NumberText decimalText(std::uint64_t value);
// "0x" and at least `digits` upper-case hexadecimal digits.
NumberText hexText(std::uint64_t value, int digits);
// `decimals` digits after the point, rounded as printf's %.*f rounds.
std::string fixedText(double value, int decimals);

} // namespace typvue
