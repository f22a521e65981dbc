#include "writers/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

namespace typvue {

namespace {

__extension__ using Wide = unsigned __int128;

constexpr std::array<std::uint64_t, 20> powersOfTen = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) {
        p[i] = p[i - 1] * 10;
    }
    return p;
}();

// The 17 significant digits of a positive `value` from 1e-4 to 1e17, its exact binary value
// rounded half to even as printf rounds, or false outside that range. There the exact product
// of its 53-bit mantissa and 10^k, shifted right, fits in 128 bits.
bool seventeenDigits(double value, std::uint64_t& digits, int& exponent) {
    if (!(value >= 1e-4 && value < 1e17)) {
        return false;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>(bits >> 52); // the sign is clear
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased; // value = mantissa / 2^shift
    if (shift < 1) {
        return false;
    }
    // floor(log2(value) * log10(2)): the decimal exponent or one less.
    exponent = ((biased - 1023) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt, ++exponent) {
        const int scale = 16 - exponent; // from 0 to 21 in this range
        Wide product = mantissa;
        product *= powersOfTen[static_cast<std::size_t>(std::min(scale, 19))];
        if (scale > 19) {
            product *= powersOfTen[static_cast<std::size_t>(scale - 19)];
        }
        auto quotient = static_cast<std::uint64_t>(product >> shift);
        if (quotient >= powersOfTen[17]) {
            continue; // the estimate was one too small
        }
        const Wide rest = product - (static_cast<Wide>(quotient) << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && quotient % 2 == 1)) {
            ++quotient;
        }
        if (quotient == powersOfTen[17]) {
            quotient = powersOfTen[16];
            ++exponent;
        }
        digits = quotient;
        return true;
    }
    return false;
}

constexpr std::string_view digitPairs = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";

// Eight decimal digits of `value` (below 10^8) at `p`, by pairs, so the divisions do not
// wait on each other.
void eightDigits(char* p, std::uint32_t value) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    std::memcpy(p, &digitPairs[2 * (high / 100)], 2);
    std::memcpy(p + 2, &digitPairs[2 * (high % 100)], 2);
    std::memcpy(p + 4, &digitPairs[2 * (low / 100)], 2);
    std::memcpy(p + 6, &digitPairs[2 * (low % 100)], 2);
}

} // namespace

char* putRoundTrip(char* p, double value) {
    std::uint64_t digits = 0;
    int exponent = 0;
    if (!seventeenDigits(value, digits, exponent)) {
        return std::to_chars(p, p + numberRoom, value, std::chars_format::general, 17).ptr;
    }
    // The decimal exponent is from -4 to 16, where %g writes plain decimals: the digits, a
    // point after the first exponent + 1 of them or "0." and zeros before them, and no
    // trailing zeros. The digits are made apart and go over one by one: a wider read of bytes
    // just written in pairs would wait for them.
    std::array<char, 17> d{};
    const std::uint64_t high = digits / powersOfTen[8];
    d[0] = static_cast<char>('0' + high / powersOfTen[8]);
    eightDigits(&d[1], static_cast<std::uint32_t>(high % powersOfTen[8]));
    eightDigits(&d[9], static_cast<std::uint32_t>(digits % powersOfTen[8]));
    std::size_t last = d.size();
    while (last > 1 && d[last - 1] == '0') {
        --last;
    }
    std::size_t whole = 0; // digits before the point
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; --i) {
            *p++ = '0';
        }
    } else {
        whole = static_cast<std::size_t>(exponent) + 1;
        last = std::max(last, whole);
    }
    for (std::size_t i = 0; i < last; ++i) {
        if (i == whole && exponent >= 0) {
            *p++ = '.';
        }
        *p++ = d[i];
    }
    return p;
}

char* putDecimal(char* p, std::uint64_t value) {
    // The digits from the bits: log10(2) is close to 1233 / 4096, and one comparison settles it.
    const auto bits = static_cast<std::size_t>(std::bit_width(value | 1));
    std::size_t length = (bits * 1233) >> 12;
    length += length < 19 && (value | 1) >= powersOfTen[length] ? 1u : 0u; // 0 has a digit too
    length += length == 19 && value >= powersOfTen[19] ? 1u : 0u;
    char* const end = p + length;
    char* q = end;
    for (; value >= 100; value /= 100) {
        q -= 2;
        std::memcpy(q, &digitPairs[2 * (value % 100)], 2);
    }
    if (value >= 10) {
        std::memcpy(q - 2, &digitPairs[2 * value], 2);
    } else {
        q[-1] = static_cast<char>('0' + value);
    }
    return end;
}

char* putHex(char* p, std::uint64_t value, int digits) {
    static constexpr std::string_view hexDigits = "0123456789ABCDEF";
    int count = std::clamp(digits, 1, 16);
    while (count < 16 && (value >> (4 * count)) != 0) {
        ++count;
    }
    *p++ = '0';
    *p++ = 'x';
    for (int i = count - 1; i >= 0; --i) {
        *p++ = hexDigits[(value >> (4 * i)) & 0xFu];
    }
    return p;
}

std::string shortestText(double value) {
    std::array<char, numberRoom> text{};
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

std::string fixedText(double value, int decimals) {
    // A double's integer part has at most 309 digits.
    std::array<char, 400> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(text.data(), r.ptr) : std::string();
}

} // namespace typvue
