/*
 * Turns text and figures into what an HTML page can hold: characters for markup, JSON for a script
 * element and short numbers for readers. scriptSafe rewrites JSON that is already finished, while
 * scriptString builds its result straight from UTF-8 in one pass and turns to the library and
 * scriptSafe only when a sequence does not decode. figureShown picks out the kinds that people
 * read differently and leaves the others to figureJson, so a count looks the same in both.
 */
#include "writers/html_text.h"

#include "writers/control_pictures.h"
#include "writers/number_text.h"
#include "writers/utf8_decode.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>

namespace typvue {

using Json = nlohmann::ordered_json;

std::string htmlOfUtf8(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // The continue in these cases belongs to the loop, so a replaced character never reaches
        // the copying below.
        switch (c) {
        case '&': text += "&amp;"; continue;
        case '<': text += "&lt;"; continue;
        case '>': text += "&gt;"; continue;
        case '"': text += "&quot;"; continue;
        case '\'': text += "&#39;"; continue;
        default: break;
        }
        // Control bytes as their pictures: a page cannot show them, and HTML forbids most.
        if (byte < 0x80 && hasControlPicture(byte)) {
            std::array<char, 8> picture{};
            text.append(picture.data(), putControlPicture(picture.data(), byte));
        } else {
            // Bytes from 0x80 up come here unchanged and unchecked, so a multi-byte character
            // passes through whole.
            text += c;
        }
    }
    return text;
}

// Outside its strings JSON has no <, > or &, so replacing them wherever they stand leaves its
// structure alone. Quotes that open or close a string stay, because only a quote after a backslash
// is rewritten.
std::string scriptSafe(std::string_view json) {
    std::string safe;
    safe.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Every backslash begins an escape of two characters.
        if (c == '\\' && i + 1 < json.size()) {
            // Both characters are taken together, so a second backslash is not mistaken for the
            // start of an escape: in "a\\" the pair is copied and the last quote still closes the
            // string.
            if (json[i + 1] == '"') {
                safe += "\\u0022";
            } else {
                safe += c;
                safe += json[i + 1];
            }
            ++i;
            continue;
        }
        switch (c) {
        case '<': safe += "\\u003c"; break;
        case '>': safe += "\\u003e"; break;
        case '&': safe += "\\u0026"; break;
        default: safe += c;
        }
    }
    return safe;
}

namespace {

void putEscape(std::string& out, std::uint32_t unit) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex[(unit >> static_cast<unsigned>(shift)) & 15];
    }
}

} // namespace

std::string scriptString(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 4 + 2);
    out += '"';
    // The loop head has no step: each path adds to i what it consumed, one byte or a whole
    // sequence, or returns.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            switch (byte) {
            case '"': out += "\\u0022"; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            case '&': out += "\\u0026"; break;
            default:
                // 0x7F is ASCII, but the library's ASCII-only dump escapes it, so it is escaped
                // here as well.
                if (byte < 0x20 || byte == 0x7F) {
                    putEscape(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
            }
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(utf8, i, codePoint);
        // What `out` holds by now is dropped and the whole text is converted again from its first
        // byte.
        if (length == 0) {
            // What the JSON library's replacement makes of it, whatever the sequence.
            return scriptSafe(Json(std::string(utf8)).dump(-1, ' ', true, Json::error_handler_t::replace));
        }
        if (codePoint <= 0xFFFF) {
            putEscape(out, codePoint);
        } else {
            // A JSON escape holds 16 bits, so larger code points become a surrogate pair. 0xD7C0
            // is 0xD800 less 0x10000 >> 10: U+1F600 gives d83d and de00.
            putEscape(out, 0xD7C0 + (codePoint >> 10U));
            putEscape(out, 0xDC00 + (codePoint & 0x3FFU));
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string figureJson(const FigureValue& value) {
    std::array<char, numberRoom> number{};
    switch (value.kind) {
    case FigureValue::Kind::count: return {number.data(), putDecimal(number.data(), value.count)};
    case FigureValue::Kind::number: return {number.data(), putJsonNumber(number.data(), value.number)};
    // A time is quoted as it stands, so it must hold nothing that JSON escapes; free text goes
    // through dump instead.
    case FigureValue::Kind::time: return '"' + value.text + '"';
    case FigureValue::Kind::text:
        return Json(value.text).dump(-1, ' ', true, Json::error_handler_t::replace);
    case FigureValue::Kind::none:
    case FigureValue::Kind::finalText:
    case FigureValue::Kind::counts:
    case FigureValue::Kind::absent: break;
    }
    return "null";
}
std::string readableNumber(double value, std::string_view unit) {
    if (!std::isfinite(value)) {
        return "\xE2\x80\x93";
    }
    const double size = std::fabs(value);
    int decimals = 3;
    if (unit == "s") {
        decimals = size >= 1 ? 2 : 3;
    } else {
        // The size is tested before rounding, so 9.9996 still gets three decimals and reads
        // 10.000.
        decimals = size >= 100 ? 1 : size >= 10 ? 2 : 3;
    }
    return fixedText(value, decimals);
}

std::string figureShown(const Figure& figure, const FigureValue& value) {
    switch (value.kind) {
    case FigureValue::Kind::none: return "\xE2\x80\x93";
    case FigureValue::Kind::time:
    case FigureValue::Kind::text: return value.text;
    case FigureValue::Kind::number: return readableNumber(value.number, figure.unit);
    default: return figureJson(value);
    }
}

} // namespace typvue
