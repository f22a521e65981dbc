// Logs written as key scripts, for tests that follow a few keystrokes through the outputs.
// A script's characters type themselves ('\n' is Enter, '\t' Tab); braces name other keys:
// {BS}, {DEL}, {L}, {R}, {HOME}, {END}, {CHOME}, {CEND}, {ESC}, a keystroke word such as
// {0x4BE0}, {P44} for 44 ticks before the next keystroke (else 1), and {#text} for a comment.
// Header only, on the log bytes of the support library.
#pragma once

#include "log_bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

inline std::uint16_t scriptKeyWord(std::string_view name) {
    static const struct {
        std::string_view name;
        std::uint16_t word;
    } named[] = {{"BS", 0x0E08},   {"DEL", 0x5300},   {"L", 0x4B00},    {"R", 0x4D00},   {"HOME", 0x4700},
                 {"END", 0x4F00},  {"CHOME", 0x7700}, {"CEND", 0x7500}, {"ESC", 0x011B}, {"UP", 0x4800}};
    for (const auto& n : named) {
        if (n.name == name) {
            return n.word;
        }
    }
    if (name.substr(0, 2) == "0x") {
        return static_cast<std::uint16_t>(std::stoul(std::string(name.substr(2)), nullptr, 16));
    }
    return 0;
}

inline std::string scriptLog(std::string_view script) {
    std::string log = logHeader(1, 2, 2026, 1000, "script");
    std::uint32_t ticks = 1000;
    std::uint32_t gap = 0; // the first keystroke's interval is none anyway
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        std::uint16_t word = static_cast<std::uint16_t>(static_cast<unsigned char>(c));
        if (c == '{') {
            const std::size_t close = script.find('}', i);
            const std::string_view name = script.substr(i + 1, close - i - 1);
            i = close;
            if (name.front() == '#') {
                log += commentEntry(ticks, name.substr(1));
                continue;
            }
            if (name.front() == 'P') {
                gap = static_cast<std::uint32_t>(std::stoul(std::string(name.substr(1))));
                continue;
            }
            word = scriptKeyWord(name);
        } else if (c == '\n') {
            word = 0x1C0D;
        } else if (c == '\t') {
            word = 0x0F09;
        }
        ticks += gap;
        gap = 1;
        log += keystrokeEntry(ticks, word);
    }
    return log;
}

} // namespace support
