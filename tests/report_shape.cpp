/*
 * Checks a rendered keystroke report against the binary log it came from, without rendering it
 * again. One cursor reads the log while an offset moves through the report, and each log entry
 * decides what text must come next. Comment text and key codes are compared by value, dates and
 * times by form alone. The first mismatch ends the check with its place in both inputs; an empty
 * string means the report matched to its last byte.
 */
#include "report_shape.h"

#include <algorithm>
#include <cstdint>

namespace report_shape {

namespace {

constexpr std::string_view heading =
    "   Keystroke                     Scan Code      ASCII Value       Time       \r\n"
    "   ---------                     ---------      -----------       -----------\r\n\r\n";

struct Cursor {
    std::string_view log;
    std::size_t at = 0;

    // The next `n` bytes of the log, fewer at its end.
    std::string_view take(std::size_t n) {
        const std::string_view field = log.substr(std::min(at, log.size()), n);
        at += field.size();
        return field;
    }
};

// Little-endian: bytes 34 12 give 0x1234. A byte past the end of the field counts as 0, so a log
// cut short is still readable.
unsigned le16(std::string_view field, std::size_t i) {
    auto byte = [&](std::size_t k) {
        return k < field.size() ? static_cast<unsigned char>(field[k]) : 0u;
    };
    return byte(i) | byte(i + 1) << 8;
}

// Indexes without a bounds check, so callers test the length first.
bool isDigits(std::string_view text, std::initializer_list<std::size_t> positions) {
    return std::all_of(positions.begin(), positions.end(),
                       [&](std::size_t p) { return text[p] >= '0' && text[p] <= '9'; });
}

bool isTime(std::string_view t) {
    return t.size() == 11 && t[2] == ':' && t[5] == ':' && t[8] == '.' &&
           isDigits(t, {0, 1, 3, 4, 6, 7, 9, 10});
}

// The value must fit in a byte, or the first digit's lookup runs past the table.
bool isHexField(std::string_view f, unsigned value) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    return f.size() == 3 && f[0] == hex[value >> 4] && f[1] == hex[value & 15] && f[2] == 'h';
}

bool isBlank(std::string_view f) {
    return f.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

std::string checkBody(std::string_view log, std::string_view body) {
    Cursor in{log};
    std::size_t out = 0;
    // Moves on only after a match, so the offset never passes the end of the report, where substr
    // would throw.
    auto expect = [&](std::string_view text) {
        if (body.substr(out, text.size()) != text) {
            return false;
        }
        out += text.size();
        return true;
    };
    auto where = [&](const char* what) {
        return std::string(what) + " at report byte " + std::to_string(out) + ", log byte " +
               std::to_string(in.at);
    };

    in.take(8 + 4); // date words and start ticks: only their rendered form is checked
    const std::string_view creator = in.take(le16(in.take(2), 0));
    if (!expect("   Log created by ") || !expect(creator) || !expect(" on ")) {
        return where("creator line");
    }
    const std::string_view date = body.substr(out, 10);
    if (date.size() != 10 || date[2] != '/' || date[5] != '/' ||
        !isDigits(date, {0, 1, 3, 4, 6, 7, 8, 9})) {
        return where("date");
    }
    out += 10;
    if (!expect(" at ") || !isTime(body.substr(out, 11))) {
        return where("start time");
    }
    out += 11;
    if (!expect("\r\n\r\n\r\n") || !expect(heading)) {
        return where("heading");
    }

    for (;;) {
        in.take(4);
        const std::string_view record = in.take(10);
        // Only a log with nothing left ends the loop; a partial record is still checked as an
        // entry.
        if (record.empty()) {
            break;
        }
        if (le16(record, 0) == 0x0100) {
            const std::string_view text = in.take(le16(record, 2));
            if (!expect("\r\n   Comment:  ") || !expect(text) || !expect("\r\n\r\n")) {
                return where("comment block");
            }
            continue;
        }
        const std::string_view line = body.substr(out, 79);
        const unsigned word = le16(record, 4);
        // The key's name, columns 3 to 26, need only start with a non-blank. The word's high byte
        // is the scan code and its low byte the ASCII value: 0x1E61 must show as 1Eh and 61h.
        if (line.size() != 79 || line.substr(77) != "\r\n" || !isBlank(line.substr(0, 3)) ||
            line[3] == ' ' || !isBlank(line.substr(27, 9)) ||
            !isHexField(line.substr(36, 3), word >> 8) || !isBlank(line.substr(39, 13)) ||
            !isHexField(line.substr(52, 3), word & 0xFF) || !isBlank(line.substr(55, 11)) ||
            !isTime(line.substr(66, 11))) {
            return where("keystroke line");
        }
        out += 79;
    }
    if (out != body.size()) {
        return where("bytes after the last entry");
    }
    return {};
}

} // namespace report_shape
