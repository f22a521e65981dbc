/*
 * Builds logs as byte strings and decodes them again. The writers put every number through le16,
 * so their output does not depend on the machine's byte order; decodeLog takes its fields through
 * a Cursor that zero-fills what the data lacks. Both sides must agree on an entry of a 4-byte tick
 * count and a 10-byte record, with a comment's text after it.
 */
#include "log_bytes.h"

#include <algorithm>

namespace support {

unsigned le16At(const char* p) {
    // Goes through unsigned char because plain char may be signed: the bytes CB 07 must give
    // 0x07CB, 1995, without sign extension.
    return static_cast<unsigned char>(p[0]) |
           static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8;
}

std::string le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string le32(std::uint32_t value) {
    return le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           le16(static_cast<std::uint16_t>(value >> 16));
}

std::string logHeader(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                      std::uint32_t startTicks, std::string_view creator) {
    // Fourteen fixed bytes precede the text. The length field has 16 bits, so it matches only
    // creators of up to 65,535 bytes.
    return le16(day) + le16(month) + le16(year) + le16(0) + le32(startTicks) +
           le16(static_cast<std::uint16_t>(creator.size())) + std::string(creator);
}

std::string keystrokeEntry(std::uint32_t tickCount, std::uint16_t keyWord) {
    return le32(tickCount) + le16(0) + le16(0) + le16(keyWord) + std::string(4, '\0');
}

std::string commentEntry(std::uint32_t tickCount, std::string_view text) {
    return le32(tickCount) + le16(layout::commentKind) +
           le16(static_cast<std::uint16_t>(text.size())) + std::string(6, '\0') +
           std::string(text);
}

std::string typingLog(std::size_t entries) {
    std::string log = logHeader(22, 12, 2026, 655360, "load test");
    // A keystroke takes 14 bytes and a checkpoint 24, but only one entry in 200 is a checkpoint,
    // so 16 each is enough.
    log.reserve(log.size() + entries * 16);
    const std::uint16_t words[] = {0x1E61, 0x3062, 0x2E63, 0x3920, 0x1C0D, 0x0E08, 0x4BE0};
    for (std::size_t i = 0; i < entries; ++i) {
        const auto ticks = static_cast<std::uint32_t>(655360 + i * 3);
        log += i % 200 == 199 ? commentEntry(ticks, "checkpoint")
                              : keystrokeEntry(ticks, words[i % std::size(words)]);
    }
    return log;
}

std::string repeatedKeysLog(std::size_t n, std::initializer_list<std::uint16_t> keys) {
    constexpr std::uint32_t ticksPerDay = 1573040;
    std::string log = logHeader(22, 12, 2026, 655360, "attack");
    log.reserve(log.size() + n * (1 + keys.size()) * (layout::tickCountBytes + layout::recordBytes));
    std::uint32_t ticks = 655360;
    const auto add = [&](std::uint16_t word) {
        log += keystrokeEntry(ticks, word);
        // The remainder carries over midnight: tick 1,573,039 is followed by 2.
        ticks = (ticks + 3) % ticksPerDay;
    };
    for (std::size_t i = 0; i < n; ++i) {
        add(0x1E61);
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::uint16_t word : keys) {
            add(word);
        }
    }
    return log;
}

namespace {

// The next `n` bytes, zero-filled past the end of the data.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;

    std::string take(std::size_t n, std::size_t* delivered = nullptr) {
        std::string field(bytes.substr(std::min(at, bytes.size()), n));
        // Advances by the bytes delivered, not by `n`, so `at` stops at the end of the data.
        // `delivered` lets a caller tell real bytes from the zero fill.
        at += field.size();
        if (delivered != nullptr) {
            *delivered = field.size();
        }
        field.resize(n, '\0');
        return field;
    }
};

std::uint32_t le32At(const std::string& f) {
    return le16At(f.data()) | static_cast<std::uint32_t>(le16At(f.data() + 2)) << 16;
}

} // namespace

DecodedLog decodeLog(std::string_view bytes) {
    Cursor in{bytes};
    DecodedLog log;
    const std::string date = in.take(layout::dateWordsBytes);
    log.day = le16At(date.data());
    log.month = le16At(date.data() + 2);
    log.year = le16At(date.data() + 4);
    log.startTicks = le32At(in.take(layout::startTicksBytes));
    std::size_t got = 0;
    in.take(le16At(in.take(layout::creatorLengthBytes).data()), &got);
    // The stated length may exceed what is left; `got` counts the real bytes, and slicing by it
    // keeps the zero fill out of the text.
    log.creator = std::string(bytes.substr(in.at - got, got));
    for (;;) {
        const std::uint32_t tick = le32At(in.take(layout::tickCountBytes));
        const std::string record = in.take(layout::recordBytes, &got);
        // A tick count with no record byte after it makes no entry, while a record cut after one
        // byte still does. Each further turn has consumed at least one byte, so the loop ends.
        if (got == 0) {
            return log;
        }
        DecodedEntry entry{tick};
        entry.keyWord = static_cast<std::uint16_t>(le16At(record.data() + layout::keyWordAt));
        entry.comment = le16At(record.data() + layout::recordKindAt) == layout::commentKind;
        if (entry.comment) {
            in.take(le16At(record.data() + layout::commentLengthAt), &got);
            entry.text = std::string(bytes.substr(in.at - got, got));
        }
        log.entries.push_back(std::move(entry));
    }
}

} // namespace support
