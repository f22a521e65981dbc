#include "writers/path_text.h"

#include <cstdint>

namespace typvue {

namespace {

// The bytes of the well-formed UTF-8 character at `at`, or 0 when none begins there: an
// overlong form, a surrogate or a code point past U+10FFFF is none.
std::size_t utf8CharacterAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80; // the bounds of the second byte
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

std::uint32_t codePointOf(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(character[i])); };
    switch (character.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

bool isEscapedControl(std::uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendHex(std::string& text, std::uint32_t value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        text += hex[value >> shift & 0xF];
    }
}

// Whether the backslash that `rest` begins with would be read back as the start of an escape:
// \x and two upper-case hexadecimal digits, or \u and four.
bool readsAsEscape(std::string_view rest) {
    const auto hexDigits = [&](std::size_t from, std::size_t count) {
        if (rest.size() < from + count) {
            return false;
        }
        for (std::size_t i = from; i < from + count; ++i) {
            const char c = rest[i];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
                return false;
            }
        }
        return true;
    };
    return rest.size() > 1 && ((rest[1] == 'x' && hexDigits(2, 2)) || (rest[1] == 'u' && hexDigits(2, 4)));
}

} // namespace

std::string pathText(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = utf8CharacterAt(path, at);
        if (length == 0) {
            text += "\\x";
            appendHex(text, static_cast<unsigned char>(path[at]), 2);
            ++at;
            continue;
        }
        const std::string_view character = path.substr(at, length);
        const std::uint32_t codePoint = codePointOf(character);
        if (codePoint < 0x20 || codePoint == 0x7F) {
            // U+2400 + the control is E2 90 80+control in UTF-8; DEL's picture is U+2421.
            text += "\xE2\x90";
            text += static_cast<char>(codePoint == 0x7F ? 0xA1 : 0x80 + codePoint);
        } else if (isEscapedControl(codePoint)) {
            text += "\\u";
            appendHex(text, codePoint, 4);
        } else if (codePoint == '\\' && readsAsEscape(path.substr(at))) {
            text += "\\x5C";
        } else {
            text += character;
        }
        at += length;
    }
    return text;
}

} // namespace typvue
