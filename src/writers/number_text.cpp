#include "writers/number_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

namespace typvue {

namespace {

__extension__ using Wide = unsigned __int128;

constexpr std::array<std::uint64_t, 20> powersOfTen = {1,
                                                       10,
                                                       100,
                                                       1000,
                                                       10000,
                                                       100000,
                                                       1000000,
                                                       10000000,
                                                       100000000,
                                                       1000000000,
                                                       10000000000,
                                                       100000000000,
                                                       1000000000000,
                                                       10000000000000,
                                                       100000000000000,
                                                       1000000000000000,
                                                       10000000000000000,
                                                       100000000000000000,
                                                       1000000000000000000,
                                                       10000000000000000000u};

// The 17 significant digits of a positive `value` from 1e-4 to 1e17, its exact binary value
// rounded half to even as printf rounds, or false outside that range. There the exact product
// of its 53-bit mantissa and 10^k, shifted right, fits in 128 bits.
bool seventeenDigits(double value, std::uint64_t& digits, int& exponent) {
    if (!(value >= 1e-4 && value < 1e17)) {
        return false;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>(bits >> 52); // the sign is clear
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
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
        // Which way a value rounds is as good as random, so no branch decides it. Below
        // about 0.0005 the part shifted out reaches past the product's lower word.
        std::uint64_t up = 0;
        if (shift < 64) {
            const auto low = static_cast<std::uint64_t>(product);
            const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            up = static_cast<std::uint64_t>(rest > half) |
                 (static_cast<std::uint64_t>(rest == half) & quotient);
        } else {
            const Wide rest = product - (static_cast<Wide>(quotient) << shift);
            const Wide half = static_cast<Wide>(1) << (shift - 1);
            up = static_cast<std::uint64_t>(rest > half) |
                 (static_cast<std::uint64_t>(rest == half) & quotient);
        }
        quotient += up & 1u; // half way, to the even one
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

static_assert(std::endian::native == std::endian::little, "digits are laid out in words");

// The two decimal digits of every number below 100 as the bytes of a half word, the first
// digit lowest.
constexpr std::array<std::uint16_t, 100> twoDigits = [] {
    std::array<std::uint16_t, 100> table{};
    for (unsigned n = 0; n != 100; ++n) {
        table[n] = static_cast<std::uint16_t>((0x30u + n / 10) | (0x30u + n % 10) << 8);
    }
    return table;
}();

std::uint32_t fourDigits(std::uint32_t value) {
    return twoDigits[value / 100] | std::uint32_t{twoDigits[value % 100]} << 16;
}

// The eight decimal digits of `value` (below 10^8), leading zeros included, as the bytes of
// a word, the first digit lowest. Stored whole, they are never read back in pieces, which
// would wait for them.
std::uint64_t eightDigits(std::uint32_t value) {
    return fourDigits(value / 10000) | std::uint64_t{fourDigits(value % 10000)} << 32;
}

// How many of a word's eight digits at its end are zeros.
int trailingZeros(std::uint64_t digitWord) {
    return std::countl_zero(digitWord ^ 0x3030303030303030u) / 8;
}

} // namespace

char* putRoundTrip(char* p, double value) {
    std::uint64_t digits = 0;
    int exponent = 0;
    if (!seventeenDigits(value, digits, exponent)) {
        return std::to_chars(p, p + numberRoom, value, std::chars_format::general, 17).ptr;
    }
    // The decimal exponent is from -4 to 16, where %g writes plain decimals: the digits with
    // a point after the first exponent + 1 of them, or "0." and zeros before them, and no
    // trailing zeros. The 17 digits are a first one and two words of eight.
    const std::uint64_t high = digits / powersOfTen[8];
    const auto first = static_cast<std::uint64_t>('0' + high / powersOfTen[8]);
    const std::uint64_t middle = eightDigits(static_cast<std::uint32_t>(high % powersOfTen[8]));
    const std::uint64_t last = eightDigits(static_cast<std::uint32_t>(digits % powersOfTen[8]));
    const int lastZeros = trailingZeros(last);
    if (exponent < 0) {
        constexpr std::string_view zeros = "0.000000";
        std::copy(zeros.begin(), zeros.end(), p);
        p += 1 - exponent;
        *p = static_cast<char>(first);
        std::memcpy(p + 1, &middle, 8);
        std::memcpy(p + 9, &last, 8);
        return p + 17 - (lastZeros < 8 ? lastZeros : 8 + trailingZeros(middle));
    }
    const int whole = exponent + 1; // digits before the point
    if (whole <= 8) {
        // The first eight digits, then the middle word's digits from the point on once more,
        // one place on, the point in the gap, and the last eight: stores that overlap, and
        // the later ones win.
        const std::uint64_t firstEight = first | middle << 8;
        std::memcpy(p, &firstEight, 8);
        const std::uint64_t afterPoint = middle >> (8 * (whole - 1));
        std::memcpy(p + whole + 1, &afterPoint, 8);
        p[whole] = '.';
        std::memcpy(p + 10, &last, 8);
        const int fraction = 17 - whole;
        const int zeros =
            lastZeros < 8 ? lastZeros : 8 + std::min(trailingZeros(middle), 9 - whole);
        return zeros == fraction ? p + whole : p + 18 - zeros;
    }
    // Nine or more digits before the point: a hundred million seconds and more.
    std::array<char, 17> d{};
    d[0] = static_cast<char>(first);
    std::memcpy(&d[1], &middle, 8);
    std::memcpy(&d[9], &last, 8);
    const auto integer = static_cast<std::size_t>(whole);
    std::memcpy(p, d.data(), integer);
    p += integer;
    const int zeros = std::min(lastZeros, 17 - whole);
    if (zeros < 17 - whole) {
        *p++ = '.';
        const auto fraction = static_cast<std::size_t>(17 - whole - zeros);
        std::memcpy(p, &d[integer], fraction);
        p += fraction;
    }
    return p;
}

char* putDecimal(char* p, std::uint64_t value) {
    if (value < powersOfTen[8]) {
        // The word's leading zeros are shifted out, keeping at least one digit; the bytes
        // past the end are not counted.
        const std::uint64_t word = eightDigits(static_cast<std::uint32_t>(value));
        const int leading = std::min(std::countr_zero(word ^ 0x3030303030303030u) / 8, 7);
        const std::uint64_t digits = word >> (8 * leading);
        std::memcpy(p, &digits, 8);
        return p + 8 - leading;
    }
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

char* putJsonNumber(char* p, double value) {
    if (!std::isfinite(value)) {
        constexpr std::string_view null = "null";
        return std::copy(null.begin(), null.end(), p);
    }
    // The JSON library's own digits, so a figure reads as it always has, but without a string,
    // a serializer and a look at the locale for every number.
    return nlohmann::detail::to_chars(p, p + numberRoom, value);
}

std::string shortestText(double value) {
    std::array<char, numberRoom> text{};
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

std::string fixedText(double value, int decimals) {
    // The numbers people read, a few decimals of a value well inside 2^52 once scaled, by whole
    // numbers: the product of one rounding is then close enough to the exact value to round
    // as the exact value does, unless it lies next to a half, which is left to to_chars.
    constexpr int fastDecimals = 6;
    if (decimals >= 0 && decimals <= fastDecimals && std::isfinite(value)) {
        const auto scale = static_cast<double>(powersOfTen[static_cast<std::size_t>(decimals)]);
        const double scaled = std::fabs(value) * scale;
        if (scaled < 0x1p52) {
            const double whole = std::floor(scaled);
            const double part = scaled - whole;
            if (std::fabs(part - 0.5) > scaled * 0x1p-50 + 0x1p-60) {
                const auto rounded = static_cast<std::uint64_t>(whole) + (part > 0.5 ? 1 : 0);
                const std::uint64_t unit = powersOfTen[static_cast<std::size_t>(decimals)];
                std::array<char, 2 * numberRoom> text{};
                char* p = text.data();
                if (std::signbit(value)) {
                    *p++ = '-';
                }
                p = putDecimal(p, rounded / unit);
                if (decimals > 0) {
                    *p++ = '.';
                    std::uint64_t fraction = rounded % unit;
                    for (int d = decimals - 1; d >= 0; --d) {
                        p[d] = static_cast<char>('0' + fraction % 10);
                        fraction /= 10;
                    }
                    p += decimals;
                }
                return {text.data(), p};
            }
        }
    }
    // A double's integer part has at most 309 digits.
    std::array<char, 400> text{};
    const auto r = std::to_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(text.data(), r.ptr) : std::string();
}

} // namespace typvue
