// Numbers as text without printf: no locale, and for the machine outputs no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace typvue {

// The put functions write at `p`, which needs room for numberRoom bytes, and return the end
// of what they wrote. They write in place because a number returned in a buffer of its own
// is read back before its bytes have settled, a stall on every CSV row.
inline constexpr std::size_t numberRoom = 32;

// 17 significant digits, byte for byte what printf's %.17g writes: enough to read back the
// same double.
char* putRoundTrip(char* p, double value);
char* putDecimal(char* p, std::uint64_t value);
// A double as the JSON library writes it, byte for byte: digits that read back, ".0" on a whole
// number, and null for what JSON cannot hold.
char* putJsonNumber(char* p, double value);
// "0x" and at least `digits` (at most 16) upper-case hexadecimal digits.
char* putHex(char* p, std::uint64_t value, int digits);

// For people. The shortest text that reads back as the same double: 0.1 is "0.1".
std::string shortestText(double value);
// `decimals` digits after the point, rounded as printf's %.*f rounds.
std::string fixedText(double value, int decimals);

} // namespace typvue
