/*
 * Builds the report body a log calls for, or checks a given body against the log; both start from
 * decodeLog. expectedBody joins exact times, hex fields and the caller's key names into text,
 * while checkBody walks a body from front to back and returns a message at the first mismatch. The
 * keystroke columns are written out separately in keyLine and checkBody, so a change of layout
 * must be made in both.
 */
#include "expected_report.h"

#include <algorithm>
#include <cstdio>

namespace support {

std::string exactTimeText(std::uint32_t tickCount) {
    // Both parts of 100 / 18.20648193 are scaled by 10^8 to stay in integers: 1,000,000 ticks give
    // 5,492,549 hundredths, shown as 15:15:25.49. The product fits 64 bits up to 1,844,674,407
    // ticks.
    const std::uint64_t hundredths = std::uint64_t{tickCount} * 10000000000ULL / 1820648193ULL;
    const std::uint64_t s = hundredths / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(s / 3600),
                  static_cast<unsigned>(s % 3600 / 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(hundredths % 100));
    return text;
}

std::string keyLine(std::string_view name, std::string_view scanCode, std::string_view ascii,
                    std::string_view time) {
    // 3 + 24 + 9 puts the scan code at 36. `name` must have at most 24 characters, or the unsigned
    // padding count wraps.
    return "   " + std::string(name) + std::string(24 - name.size(), ' ') + std::string(9, ' ') +
           std::string(scanCode) + std::string(13, ' ') + std::string(ascii) +
           std::string(11, ' ') + std::string(time);
}

namespace {

std::string hexField(unsigned value) {
    // Two digits, the h and the terminator fill the four bytes. The mask lets callers pass a whole
    // keystroke word: 0x011B gives 1Bh.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02Xh", value & 0xFF);
    return hex;
}

} // namespace

std::string sampleName(std::uint16_t keyWord) {
    return keyWord == 0x011B ? "Esc" : "Unknown";
}

std::string expectedBody(std::string_view log, NameOf nameOf) {
    const DecodedLog decoded = decodeLog(log);
    char date[32];
    std::snprintf(date, sizeof date, "%02u/%02u/%04u", decoded.month, decoded.day, decoded.year);
    std::string body = "   Log created by " + decoded.creator + " on " + date + " at " +
                       exactTimeText(decoded.startTicks) + "\r\n\r\n\r\n" + std::string(columnLines);
    for (const DecodedEntry& e : decoded.entries) {
        if (e.comment) {
            body += "\r\n   Comment:  " + e.text + "\r\n\r\n";
        } else {
            body += keyLine(nameOf(e.keyWord), hexField(e.keyWord >> 8u), hexField(e.keyWord),
                            exactTimeText(e.tickCount)) +
                    "\r\n";
        }
    }
    return body;
}

std::string sampleReportBody() {
    return expectedBody(sampleLog, sampleName);
}

namespace {

bool isDigits(std::string_view text, std::initializer_list<std::size_t> positions) {
    return std::all_of(positions.begin(), positions.end(),
                       [&](std::size_t p) { return text[p] >= '0' && text[p] <= '9'; });
}

bool isTime(std::string_view t) {
    // The length is tested first because isDigits indexes without a bounds check. Only the form
    // counts, so 99:99:99.99 passes.
    return t.size() == 11 && t[2] == ':' && t[5] == ':' && t[8] == '.' &&
           isDigits(t, {0, 1, 3, 4, 6, 7, 9, 10});
}

bool isBlank(std::string_view f) {
    return f.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace

std::string checkBody(std::string_view log, std::string_view body) {
    const DecodedLog decoded = decodeLog(log);
    std::size_t out = 0;
    std::size_t entry = 0;
    // Moves `out` only on a match, so a failure is reported at the start of the piece that
    // differs.
    auto expect = [&](std::string_view text) {
        if (body.substr(out, text.size()) != text) {
            return false;
        }
        out += text.size();
        return true;
    };
    auto where = [&](const char* what) {
        return std::string(what) + " at report byte " + std::to_string(out) + ", entry " +
               std::to_string(entry);
    };

    if (!expect("   Log created by ") || !expect(decoded.creator) || !expect(" on ")) {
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
    if (!expect("\r\n\r\n\r\n") || !expect(columnLines)) {
        return where("heading");
    }
    for (const DecodedEntry& e : decoded.entries) {
        ++entry;
        if (e.comment) {
            if (!expect("\r\n   Comment:  ") || !expect(e.text) || !expect("\r\n\r\n")) {
                return where("comment block");
            }
            continue;
        }
        const std::string_view line = body.substr(out, 79);
        // The size test comes first: substr throws for a start past the end, and isBlank accepts
        // an empty piece. Blanks from 27 to 35 hold the name to its 24 columns.
        if (line.size() != 79 || line.substr(77) != "\r\n" || !isBlank(line.substr(0, 3)) ||
            line[3] == ' ' || !isBlank(line.substr(27, 9)) ||
            line.substr(36, 3) != hexField(e.keyWord >> 8u) || !isBlank(line.substr(39, 13)) ||
            line.substr(52, 3) != hexField(e.keyWord) || !isBlank(line.substr(55, 11)) ||
            !isTime(line.substr(66, 11))) {
            return where("keystroke line");
        }
        out += 79;
    }
    // Missing text has already failed above, so only surplus bytes are left to find.
    if (out != body.size()) {
        return where("bytes after the last entry");
    }
    return {};
}

} // namespace support
