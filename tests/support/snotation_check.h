// What must hold between typvue-stats' outputs of one log, for the tests and the fuzzer:
// S-notation against the text, and the linear form's encoding. Each returns what is wrong,
// or an empty string. Header only, on the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
inline std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                ? 4
                                                                                              : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const unsigned second = byte(at + 1);
    const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    const bool beyond = (lead == 0xED && second >= 0xA0) || (lead == 0xF4 && second >= 0x90);
    return overlong || beyond ? 0 : length;
}

inline std::string utf8Fault(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            return "not UTF-8 at byte " + std::to_string(at);
        }
        at += length;
    }
    return {};
}

// The subscript digit U+2080 to U+2089 at `at`, or -1.
inline int subscriptDigitAt(std::string_view text, std::size_t at) {
    if (at + 3 > text.size() || text[at] != '\xE2' || text[at + 1] != '\x82') {
        return -1;
    }
    const int digit = static_cast<unsigned char>(text[at + 2]) - 0x80;
    return digit >= 0 && digit <= 9 ? digit : -1;
}

// For a log that types none of [ ] { } |: the characters outside [ ] groups, with all
// markup taken out, are the text (`--text`), the groups and their numbers pair up, and the
// break marks are numbered 1 to `revisions`, each once.
inline std::string snotationFault(std::string_view snotation, std::string_view text, std::uint64_t revisions) {
    if (std::string fault = utf8Fault(snotation); !fault.empty()) {
        return fault;
    }
    std::string standing;
    std::vector<bool> broken(revisions + 1, false);
    std::vector<char> open; // the groups open, innermost last
    for (std::size_t at = 0; at < snotation.size();) {
        const char c = snotation[at];
        if (c != '[' && c != ']' && c != '{' && c != '}' && c != '|') {
            if (subscriptDigitAt(snotation, at) >= 0) {
                return "a subscript digit not after markup at byte " + std::to_string(at);
            }
            const std::size_t length = utf8SequenceAt(snotation, at);
            if (open.empty() || open.back() != '[') {
                standing.append(snotation.substr(at, length));
            }
            at += length;
            continue;
        }
        ++at;
        if (c == '[' || c == '{') {
            if ((c == '{' && !open.empty()) || (c == '[' && !open.empty() && open.back() == '[')) {
                return std::string("a group opened inside another at byte ") + std::to_string(at - 1);
            }
            open.push_back(c);
            continue;
        }
        std::uint64_t number = 0;
        std::size_t digits = 0;
        for (int d = subscriptDigitAt(snotation, at); d >= 0; d = subscriptDigitAt(snotation, at)) {
            number = number * 10 + static_cast<std::uint64_t>(d);
            at += 3;
            ++digits;
        }
        if (digits == 0 || number == 0 || number > revisions) {
            return std::string("a number out of 1..revisions after '") + c + "' before byte " + std::to_string(at);
        }
        if (c == '|') {
            if (broken[number]) {
                return "break mark " + std::to_string(number) + " twice";
            }
            broken[number] = true;
            continue;
        }
        if (open.empty() || open.back() != (c == ']' ? '[' : '{')) {
            return std::string("'") + c + "' closes no group before byte " + std::to_string(at);
        }
        open.pop_back();
    }
    if (!open.empty()) {
        return "a group left open";
    }
    for (std::uint64_t n = 1; n <= revisions; ++n) {
        if (!broken[n]) {
            return "no break mark " + std::to_string(n);
        }
    }
    return standing == text ? std::string() : "the standing characters are not the text";
}

} // namespace support
