// Writes the crafted seeds of the fuzz targets into the folder named on the command line, each
// aimed at one corner:
//
//   typvue_make_seeds DIR          the logs of fuzz/corpus, for the report and the analysis;
//                                  day1.log, the example log, is copied beside them
//   typvue_make_seeds --stats DIR  the logs of fuzz/corpus-stats: editing sessions, long texts,
//                                  writer-model sessions, one that revises all the time, a
//                                  slow writer
//   typvue_make_seeds --text DIR   the edit scripts of fuzz/corpus-text, for the text model
#include "log_bytes.h"
#include "writer_model.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace support;

namespace {

struct Seed {
    const char* name;
    std::string bytes;
};

// A writer-model session of `entries` entries from the built-in word list, so that the seeds
// are the same on every machine.
std::string writerSession(std::uint64_t entries, const writer::Writer& who, std::uint64_t seed) {
    writer::LogSink sink;
    sink.header(23, 12, 2026, 600000, "Typtra Logger 2.1");
    writer::SessionPlan plan;
    plan.entries = entries;
    plan.startTicks = 600000;
    writer::writeSession(sink, writer::builtinWords(), who, seed, plan);
    return sink.bytes();
}

// A writer who revises all the time, inside the text above all.
writer::Writer revisingWriter() {
    writer::Writer who;
    who.typoRate = 0.04;
    who.tripRate = 4;
    who.rethinkRate = 0.5;
    who.readBack = 0.3;
    who.pausesPerMinute = 5;
    who.meanPause = 4;
    return who;
}

// A writer who moves by words and lines and takes words back often.
writer::Writer wordMover() {
    writer::Writer who;
    who.arrowHabit = 0;
    who.tripRate = 3;
    who.rethinkRate = 1;
    who.typoRate = 0.03;
    return who;
}

std::vector<Seed> logSeeds() {
    const std::string header(sampleLog.substr(0, 16));
    const std::string esc = keystrokeEntry(1000000, 0x011B);
    const std::string cutHeader = logHeader(7, 3, 1995, 1000000, "").substr(0, 12);
    return {
        {"empty", ""},
        {"header-only", header},
        {"small", std::string(sampleLog)},
        {"record-cut-after-6", header + esc + esc.substr(0, 10)},
        {"cut-in-tick-count", header + esc.substr(0, 2)},
        {"comment-length-0", header + commentEntry(0, "") + esc},
        {"creator-65535", cutHeader + le16(65535) + "creator text ends early"},
        {"comment-65535",
         header + le32(0) + le16(0x0100) + le16(65535) + std::string(6, '\0') + "comment ends early"},
        {"wide-fields", std::string(12, '\xFF') + le16(0) + le32(0xFFFFFFFF) + le16(1) +
                            std::string(2, '\0') + le16(0xFFFF) + std::string(4, '\0')},
        {"writer-session", writerSession(300, writer::Writer{}, 1)},
    };
}

// Key words of the keys that edit and move, ASCII value in the low byte.
constexpr std::uint16_t enterKey = 0x1C0D;
constexpr std::uint16_t tabKey = 0x0F09;
constexpr std::uint16_t backspaceKey = 0x0E08;
constexpr std::uint16_t deleteKey = 0x5300;
constexpr std::uint16_t movingKeys[] = {0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00, 0x7300,
                                        0x7400, 0x7700, 0x7500, 0x4BE0, 0x48E0, 0x53E0, 0xE00D};

std::uint16_t letterKey(char c) {
    return static_cast<std::uint16_t>(0x1E00 | static_cast<unsigned char>(c));
}

// Lines typed, revised with Backspace and Delete, and walked with every moving key, at
// intervals on both sides of the default threshold; a comment between the drafts.
std::string editingLog() {
    std::string log = logHeader(23, 12, 2026, 1000000, "editing");
    std::uint32_t ticks = 1000000;
    const auto key = [&](std::uint16_t word, std::uint32_t after) {
        ticks += after;
        log += keystrokeEntry(ticks, word);
    };
    const std::string_view draft = "first line\tof text\nsecond line, longer\nthird";
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < draft.size(); ++i) {
            const char c = draft[i];
            key(c == '\n' ? enterKey : c == '\t' ? tabKey : letterKey(c), i % 17 == 16 ? 40 : 3);
        }
        for (const std::uint16_t word : movingKeys) {
            key(word, 2);
            key(letterKey('x'), 2);
            key(backspaceKey, 2);
            key(deleteKey, 2);
        }
        ticks += 100;
        log += commentEntry(ticks, "second draft");
    }
    // Across midnight, where the tick count starts again.
    ticks = 1573030;
    key(letterKey('m'), 0);
    log += keystrokeEntry(5, letterKey('n'));
    return log;
}

// A long creator and long comments of the bytes that XML, JSON and CSV escape, and of code
// page 437's wider characters: the graph's title and labels must stay within its bound.
std::string longTextsLog() {
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "&<>\"',\r\n\x01\xC9\xCD\xBB\xE0 ]]> a comment ";
    }
    std::string creator;
    for (int i = 0; i < 16; ++i) {
        creator += text;
    }
    std::string log = logHeader(23, 12, 2026, 1000000, creator);
    std::uint32_t ticks = 1000000;
    for (int i = 0; i < 12; ++i) {
        log += commentEntry(ticks, text.substr(0, text.size() - static_cast<std::size_t>(i) * 29));
        for (int k = 0; k < 4; ++k) {
            ticks += 3 + static_cast<std::uint32_t>(i % 3) * 40;
            log += keystrokeEntry(ticks, letterKey('a'));
        }
    }
    return log;
}

// A creator text of the byte that XML escapes longest, cut short of its length of 65,535 bytes:
// whatever the fuzzer adds lengthens it, until a title drawn whole carries the graph past its
// bound.
std::string longCreatorLog() {
    return logHeader(23, 12, 2026, 1000000, "").substr(0, 12) + le16(65535) + std::string(16000, '&');
}

// A comment after every keystroke: a dashed line each.
std::string manyCommentsLog() {
    std::string log = logHeader(23, 12, 2026, 1000000, "comments");
    for (std::uint32_t i = 0; i < 300; ++i) {
        log += keystrokeEntry(1000000 + 5 * i, letterKey('a'));
        log += commentEntry(1000000 + 5 * i, i % 2 == 0 ? "c" : "");
    }
    return log;
}

// A slow writer: two keys in a second, then one after minutes, the same intervals again and
// again and in several places, so that most intervals, and the medians, lie past the
// histogram's slots of a tick each, and equal ones join when the places' are put together.
std::string slowWriterLog() {
    std::string log = logHeader(23, 12, 2026, 1000000, "slow");
    std::uint32_t ticks = 1000000;
    const std::string_view text = "a slow start. then words\nand more, said once more";
    constexpr std::uint32_t gaps[] = {5000, 5000, 7000, 9000, 2, 3};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        ticks += gaps[i % std::size(gaps)];
        log += keystrokeEntry(ticks, c == '\n' ? enterKey : letterKey(c));
    }
    return log;
}

std::vector<Seed> statsSeeds() {
    return {{"editing", editingLog()},           {"long-creator", longCreatorLog()},
            {"long-texts", longTextsLog()},        {"many-comments", manyCommentsLog()},
            {"writer-revising", writerSession(1500, revisingWriter(), 2)},
            // Short sessions, within every target's cap: a steady writer, and one who moves
            // by words and lines rather than by arrows and rethinks often.
            {"writer-short", writerSession(120, writer::Writer{}, 3)},
            {"writer-by-words", writerSession(250, wordMover(), 4)},
            {"slow-writer", slowWriterLog()}};
}

// Scripts for the text-model target: the first byte picks the starting text (0 empty, 1 one
// byte short of a chunk, 2 just over a chunk, 3 three chunks with the cursor inside), each
// later byte an edit in its low half (0 and 13 to 15 insert) and a character in its high half.
std::string script(unsigned start, std::string_view edits, std::size_t repeat) {
    std::string bytes(1, static_cast<char>(start));
    for (std::size_t i = 0; i < repeat; ++i) {
        bytes += edits;
    }
    return bytes;
}

std::vector<Seed> textSeeds() {
    // Every edit once with every character.
    std::string everyEdit;
    for (unsigned character = 0; character < 16; ++character) {
        for (unsigned edit = 0; edit < 16; ++edit) {
            everyEdit += static_cast<char>(character << 4 | edit);
        }
    }
    return {
        {"typing-lines", script(0, "\x0d\x1d\x2d\x4d\x3d\x6d\x7d\x3d", 40)},
        {"every-edit-empty", script(0, everyEdit, 1)},
        {"every-edit-chunk-full", script(1, everyEdit, 1)},
        {"every-edit-two-chunks", script(2, everyEdit, 1)},
        {"every-edit-three-chunks", script(3, everyEdit, 1)},
        {"lines-up-down", script(2, "\x07\x07\x3d\x08\x05\x0e\x06\x08\x08\x07", 30)},
        {"removing-across-chunks", script(3, "\x01\x01\x01\x02\x02\x03\x0b\x02\x0c\x01", 40)},
        {"words", script(3, "\x09\x09\x2d\x0a\x0a\x5d\x09\x01\x0a\x02", 30)},
    };
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc == 3 ? argv[1] : "";
    if (!(argc == 2 || (argc == 3 && (which == "--stats" || which == "--text")))) {
        std::fputs("usage: typvue_make_seeds [--stats|--text] DIR\n", stderr);
        return 2;
    }
    const std::vector<Seed> seeds = which == "--stats" ? statsSeeds() : which == "--text" ? textSeeds() : logSeeds();
    for (const Seed& seed : seeds) {
        std::ofstream(std::string(argv[argc - 1]) + "/" + seed.name, std::ios::binary)
            .write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    }
    return 0;
}
