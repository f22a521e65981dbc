#include "writers/html_text.h"

#include "writers/control_pictures.h"
#include "writers/number_text.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace typvue {

using Json = nlohmann::ordered_json;

std::string htmlOfUtf8(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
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
            text += c;
        }
    }
    return text;
}

std::string figureJson(const FigureValue& value) {
    std::array<char, numberRoom> number{};
    switch (value.kind) {
    case FigureValue::Kind::count: return {number.data(), putDecimal(number.data(), value.count)};
    case FigureValue::Kind::number: return {number.data(), putJsonNumber(number.data(), value.number)};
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
