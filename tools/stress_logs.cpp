/*
 * Writes logs that put steady load on a program replaying the keys as text: long runs of letters,
 * then cursor moves and deletions repeated to the end. In writeEditing and writePathological the
 * key depends on nothing but its index and the log's length, and writeShape turns such a function
 * into a log. writeEdited draws its keys and gaps from a seed instead and feeds a sink directly.
 * The first and the last of these use a caller's open file, which the caller closes;
 * writePathological opens and closes its own files in a folder that must exist.
 */
#include "stress_logs.h"

#include "us_layout.h"
#include "writer_model.h"

#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace stress {

namespace {

// Just before 10 a.m.; the logs written here share this start.
constexpr std::uint32_t startTicks = 655360;
// Key words hold the scan code in the high byte and the ASCII value in the low one, here 1Eh and
// 'a'. Keys that type nothing, such as the arrows below, have 00h there.
constexpr std::uint16_t letterA = 0x1E61;
constexpr std::uint16_t blank = 0x3920;
constexpr std::uint16_t enter = 0x1C0D;
constexpr std::uint16_t backspace = 0x0E08;
constexpr std::uint16_t deleteKey = 0x5300;
constexpr std::uint16_t left = 0x4B00;
constexpr std::uint16_t right = 0x4D00;
constexpr std::uint16_t up = 0x4800;
constexpr std::uint16_t down = 0x5000;
constexpr std::uint16_t home = 0x4700;
constexpr std::uint16_t end = 0x4F00;
constexpr std::uint16_t wordLeft = 0x7300;
constexpr std::uint16_t wordRight = 0x7400;
constexpr std::uint16_t textStart = 0x7700;
constexpr std::uint16_t textEnd = 0x7500;

// Keystrokes three ticks apart, the key of each from `keyAt`.
bool writeShape(std::FILE* file, std::uint64_t entries, std::string_view creator,
                const std::function<std::uint16_t(std::uint64_t)>& keyAt) {
    writer::LogSink sink(file);
    sink.header(22, 12, 2026, startTicks, creator);
    for (std::uint64_t i = 0; i < entries; ++i) {
        sink.key(static_cast<std::uint32_t>(startTicks + 3 * i), keyAt(i), 0);
    }
    return sink.finish();
}

// Repeats the keys for as long as i grows. Callers subtract the start of their phase so that it
// opens with the first key.
template <std::size_t N>
std::uint16_t cycle(const std::array<std::uint16_t, N>& keys, std::uint64_t i) {
    return keys[i % N];
}

} // namespace

bool writeEditing(std::uint64_t entries, std::FILE* file) {
    // A line of 60 letters, then every moving key with a letter, Backspace and Delete after it.
    static constexpr std::array<std::uint16_t, 14> moves = {
        left, right, up, down, home, end, wordLeft, wordRight, textStart, textEnd,
        0x4BE0, 0x48E0, 0x47E0, 0x75E0};
    return writeShape(file, entries, "editing", [](std::uint64_t i) -> std::uint16_t {
        // One round is 61 + 4 * 14 = 117 keystrokes, then a new line begins.
        const std::uint64_t round = i % (61 + 4 * moves.size());
        if (round < 60) {
            return letterA;
        }
        if (round == 60) {
            return enter;
        }
        const std::uint64_t step = round - 61;
        static constexpr std::array<std::uint16_t, 3> edits = {letterA, backspace, deleteKey};
        // Steps go in fours, a move and three edits. Keystroke 65 is step 4 and gives moves[1],
        // right; 66 to 68 give the letter, Backspace and Delete.
        return step % 4 == 0 ? moves[step / 4] : edits[step % 4 - 1];
    });
}

bool writeEdited(std::uint64_t entries, std::uint64_t seed, std::FILE* file) {
    static constexpr std::array<std::uint16_t, 4> arrows = {left, right, up, down};
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    writer::Random random(seed);
    writer::LogSink sink(file);
    sink.header(22, 12, 2026, startTicks, "edited");
    std::uint32_t ticks = startTicks;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Drawn before the key, and a letter takes a further draw below; this order fixes the
        // bytes for a seed.
        const std::uint64_t gap = random.below(138);
        ticks += static_cast<std::uint32_t>(2 + gap % 6 + (gap % 23 == 0 ? 30 : 0));
        // Out of 120: 24 arrows, 12 Backspaces, 14 Spaces, 2 Enters and 68 letters.
        const std::uint64_t draw = random.below(120);
        std::uint16_t keyWord = 0;
        if (draw < 24) {
            // 24 values over four arrows make each equally likely.
            keyWord = arrows[draw % 4];
        } else if (draw < 36) {
            keyWord = backspace;
        } else if (draw < 50) {
            keyWord = blank;
        } else if (draw < 52) {
            keyWord = enter;
        } else {
            const char c = letters[random.below(letters.size())];
            for (const usLayout::KeyRow& row : usLayout::keyRows) {
                const std::size_t at = row.plain.find(c);
                if (at != std::string_view::npos) {
                    keyWord = static_cast<std::uint16_t>((row.firstScan + at) << 8 |
                                                         static_cast<unsigned char>(c));
                }
            }
        }
        sink.key(ticks, keyWord, 0);
    }
    return sink.finish();
}

bool writePathological(std::uint64_t entries, const std::string& dir) {
    const std::uint64_t n = entries;
    // The divisions round down, so the last phase of a shape takes up the remainder.
    const std::uint64_t half = n / 2;
    const std::uint64_t tenth = n / 10;
    const std::uint64_t quarter = n / 4;
    const std::uint64_t third = n / 3;
    struct Shape {
        const char* name;
        std::function<std::uint16_t(std::uint64_t)> keyAt;
    };
    const std::vector<Shape> shapes = {
        {"left", [=](std::uint64_t i) { return i < half ? letterA : left; }},
        {"jumps", [](std::uint64_t i) { return cycle(std::array{textStart, letterA, textEnd, letterA}, i); }},
        {"updown",
         [=](std::uint64_t i) -> std::uint16_t {
             // Every fourth key is Enter, giving lines of three letters. The second half then goes
             // 5000 keys up and 5000 down by turns.
             return i < half ? cycle(std::array{letterA, letterA, letterA, enter}, i)
                             : ((i - half) % 10000 < 5000 ? up : down);
         }},
        {"words",
         [=](std::uint64_t i) { return i < half ? letterA : cycle(std::array{wordLeft, wordRight}, i - half); }},
        {"boundary",
         [=](std::uint64_t i) -> std::uint16_t {
             // Goes to the start of the text and 1024 characters in, then types and deletes at
             // that one spot. A log under 2051 keystrokes ends before this last phase.
             if (i < half) {
                 return letterA;
             }
             if (i == half) {
                 return textStart;
             }
             if (i <= half + 1024) {
                 return right;
             }
             return cycle(std::array{letterA, backspace}, i - half - 1025);
         }},
        {"blankword",
         [=](std::uint64_t i) -> std::uint16_t {
             // With 1000 keystrokes: 100 spaces, 100 letters, then word moves to and fro over
             // them.
             return i < tenth       ? blank
                    : i < 2 * tenth ? letterA
                                    : cycle(std::array{wordLeft, wordRight}, i - 2 * tenth);
         }},
        {"longlines",
         [=](std::uint64_t i) -> std::uint16_t {
             // Two lines of equal length with Enter between. For n = 100 the letters are 0 to 24
             // and 26 to 50, and the moves start at 51.
             if (i < quarter || (i > quarter && i <= 2 * quarter)) {
                 return letterA;
             }
             if (i == quarter) {
                 return enter;
             }
             return cycle(std::array{up, end, home, down, home, end}, i - 2 * quarter - 1);
         }},
        {"endbs",
         [=](std::uint64_t i) { return i < third ? letterA : cycle(std::array{textEnd, backspace}, i - third); }},
        {"leftdel",
         [=](std::uint64_t i) { return i < third ? letterA : cycle(std::array{left, deleteKey}, i - third); }},
        {"holdbs", [=](std::uint64_t i) { return i < half ? letterA : backspace; }},
    };
    for (const Shape& shape : shapes) {
        const std::string path = dir + "/" + shape.name + ".log";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = writeShape(file, n, "test", shape.keyAt);
        // The file is closed even when writing failed. A failure ends the whole set, and the logs
        // already written stay.
        if (std::fclose(file) != 0 || !written) {
            return false;
        }
    }
    return true;
}

} // namespace stress
