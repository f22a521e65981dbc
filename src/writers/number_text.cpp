#include "writers/number_text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace typvue {

NumberText roundTripText(double value) {
    NumberText t;
    const auto r = std::to_chars(t.bytes.data(), t.bytes.data() + t.bytes.size(), value,
                                 std::chars_format::general, 17);
    t.length = static_cast<std::size_t>(r.ptr - t.bytes.data());
    return t;
}

NumberText shortestText(double value) {
    NumberText t;
    const auto r = std::to_chars(t.bytes.data(), t.bytes.data() + t.bytes.size(), value);
    t.length = static_cast<std::size_t>(r.ptr - t.bytes.data());
    return t;
}

NumberText decimalText(std::uint64_t value) {
    NumberText t;
    const auto r = std::to_chars(t.bytes.data(), t.bytes.data() + t.bytes.size(), value);
    t.length = static_cast<std::size_t>(r.ptr - t.bytes.data());
    return t;
}

NumberText hexText(std::uint64_t value, int digits) {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    NumberText t;
    int count = 1;
    while (count < 16 && (value >> (4 * count)) != 0) {
        ++count;
    }
    count = std::max(count, std::min(digits, 16));
    t.bytes[0] = '0';
    t.bytes[1] = 'x';
    for (int i = 0; i < count; ++i) {
        t.bytes[static_cast<std::size_t>(1 + count - i)] = hexDigits[(value >> (4 * i)) & 0xFu];
    }
    t.length = static_cast<std::size_t>(count) + 2;
    return t;
}

std::string fixedText(double value, int decimals) {
    // A double's integer part has at most 309 digits.
    std::array<char, 400> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(text.data(), r.ptr) : std::string();
}

} // namespace typvue
