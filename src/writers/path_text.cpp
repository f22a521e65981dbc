/*
 * Walks a file name once from front to back, asks decodeUtf8 for the character at each position,
 * and appends either its bytes, a control picture or an escape. No state outlives a call.
 */
#include "writers/path_text.h"

#include "writers/utf8_decode.h"

#include <cstdint>

namespace typvue {

namespace {

bool isEscapedControl(std::uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void appendHex(std::string& text, std::uint32_t value, int digits) {
    // Gives the lowest `digits` digits, highest first: 0x202E with 4 shifts by 12, 8, 4 and 0 for
    // 202E. Higher digits would be dropped.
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
            // Lower case does not count, since appendHex never writes it: `\xff` in a name stays
            // as it is.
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
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(path, at, codePoint);
        if (length == 0) {
            text += "\\x";
            appendHex(text, static_cast<unsigned char>(path[at]), 2);
            // Only one byte is passed over, so decoding starts afresh at the very next one.
            ++at;
            continue;
        }
        const std::string_view character = path.substr(at, length);
        if (codePoint < 0x20 || codePoint == 0x7F) {
            // U+2400 + the control is E2 90 80+control in UTF-8; DEL's picture is U+2421.
            text += "\xE2\x90";
            // Escape, 0x1B, gives 0x80 + 0x1B = 0x9B, the last byte of U+241B.
            text += static_cast<char>(codePoint == 0x7F ? 0xA1 : 0x80 + codePoint);
        } else if (isEscapedControl(codePoint)) {
            text += "\\u";
            appendHex(text, codePoint, 4);
        } else if (codePoint == '\\' && readsAsEscape(path.substr(at))) {
            // A name holding the text `\xFF` comes out as `\x5CxFF`, distinct from the raw byte
            // FF.
            text += "\\x5C";
        } else {
            text += character;
        }
        at += length;
    }
    return text;
}

} // namespace typvue
