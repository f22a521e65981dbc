// The text model against its definitions and against a plain string that does the same edits
// the slow way, over the shapes that are hard for a chunked tree.
#include "plain_text.h"
#include "log/log_characters.h"
#include "session/text_model.h"
#include "text_model_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace typvue;
using support::applyEdit;
using support::Edit;
using support::editCount;
using support::PlainText;

// Applies keys to the model; letters and digits insert, the names below move or remove.
std::string typed(TextModel& text, const std::string& keys) {
    for (const char k : keys) {
        switch (k) {
        case '<': moveLeft(text); break;
        case '>': moveRight(text); break;
        case '^': moveLineUp(text); break;
        case 'v': moveLineDown(text); break;
        case '[': moveLineStart(text); break;
        case ']': moveLineEnd(text); break;
        case '{': moveWordLeft(text); break;
        case '}': moveWordRight(text); break;
        case 'H': moveTextStart(text); break;
        case 'E': moveTextEnd(text); break;
        case '#': removeBeforeCursor(text); break;
        case '~': removeAtCursor(text); break;
        case '/': insertCharacter(text, '\n'); break;
        case '_': insertCharacter(text, '\t'); break;
        default: insertCharacter(text, k); break;
        }
    }
    std::string all = textUtf8(text, cp437Characters());
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(text.cursor), '|');
    return all;
}

TEST(TextModel, EditsAndMovesAsDefined) {
    const struct {
        const char* keys;
        const char* result; // "|" marks the cursor
    } cases[] = {
        {.keys = "ab###", .result = "|"},                 // Backspace at the start: nothing
        {.keys = "abc<<~", .result = "a|c"},
        {.keys = "ab>>>", .result = "ab|"},               // Right stops at the end
        {.keys = "ab/cd^", .result = "ab|\ncd"},          // Up to the same column
        {.keys = "abc/d^^", .result = "a|bc\nd"},         // no move from the first line
        {.keys = "a/bcd^v", .result = "a\nb|cd"},         // Down clamps to the line
        {.keys = "abc/de[", .result = "abc\n|de"},
        {.keys = "abc/deH]", .result = "abc|\nde"},       // End stops before the newline
        {.keys = "ab _/cdH}", .result = "ab \t\n|cd"},   // Ctrl Right over tab and newline
        {.keys = "ab cd{", .result = "ab |cd"},
        {.keys = "ab cd{{", .result = "|ab cd"},
        {.keys = "ab  {", .result = "|ab  "},             // spaces, then the word
        {.keys = "abHxE", .result = "xab|"},
        {.keys = "ab/H~~~", .result = "|"},
    };
    for (const auto& c : cases) {
        TextModel text;
        EXPECT_EQ(typed(text, c.keys), c.result) << c.keys;
    }
}

// A plain string does what every key means, slowly; the chunked model must agree with it
// after every key, over texts long enough to split and join many chunks.
TEST(TextModel, AgreesWithAPlainStringOverRandomEditing) {
    std::mt19937 random(20261222);
    TextModel text;
    PlainText plain;
    for (int step = 0; step < 60000; ++step) {
        // Mostly typing first, so the text grows past many chunks; then mostly editing.
        const bool typing = random() % 100 < (step < 30000 ? 60u : 30u);
        const auto edit = typing ? Edit::insert : static_cast<Edit>(1 + random() % (editCount - 1));
        const char c = "ab \t\nxyz"[random() % 8];
        applyEdit(text, edit, c);
        apply(plain, edit, c);
        ASSERT_EQ(text.cursor, plain.cursor) << "step " << step;
        ASSERT_EQ(text.length, plain.text.size()) << "step " << step;
        ASSERT_TRUE(support::treeIsSound(text)) << "step " << step;
    }
    EXPECT_GT(plain.text.size(), 4 * chunkCapacity);
    EXPECT_EQ(textUtf8(text, cp437Characters()), plain.text);
}

// Between two full chunks a key makes a chunk of its own and Backspace drops it again: over
// and over, the dropped chunk's place is used again and the tree stays sound.
TEST(TextModel, AKeyAndBackspaceBetweenFullChunksReuseOneChunk) {
    TextModel text;
    PlainText plain;
    const auto both = [&](Edit edit, char c) {
        applyEdit(text, edit, c);
        apply(plain, edit, c);
    };
    for (std::size_t i = 0; i < 3 * chunkCapacity; ++i) {
        both(Edit::insert, "ab \n"[i % 4]);
    }
    both(Edit::textStart, 0);
    for (std::size_t i = 0; i < chunkCapacity; ++i) {
        both(Edit::right, 0);
    }
    const std::size_t chunksHeld = text.chunks.size();
    for (int i = 0; i < 5000; ++i) {
        both(Edit::insert, 'x');
        ASSERT_TRUE(support::treeIsSound(text)) << "key " << i;
        both(Edit::backspace, 0);
        ASSERT_TRUE(support::treeIsSound(text)) << "Backspace " << i;
    }
    EXPECT_LE(text.chunks.size(), chunksHeld + 1);
    EXPECT_EQ(text.cursor, plain.cursor);
    EXPECT_EQ(textUtf8(text, cp437Characters()), plain.text);
}


// Reading the text leaves it whole: the chunks, read twice, give the same text, every chunk
// holds something, and the model takes more edits afterwards as if never read.
TEST(TextModel, ReadingTheTextLeavesItWhole) {
    TextModel text;
    PlainText plain;
    for (std::size_t i = 0; i < 3 * chunkCapacity + 10; ++i) {
        const char c = "ab \n\x82"[i % 5]; // 0x82 is e acute in code page 437
        applyEdit(text, Edit::insert, c);
        apply(plain, Edit::insert, c);
    }
    for (int reading = 0; reading < 2; ++reading) {
        std::string joined;
        std::size_t chunks = 0;
        for (const std::string_view chunk : textChunks(text)) {
            EXPECT_FALSE(chunk.empty());
            joined += chunk;
            ++chunks;
        }
        EXPECT_EQ(joined, plain.text) << "reading " << reading;
        EXPECT_GE(chunks, 4u);
    }
    const std::string utf8 = textUtf8(text, cp437Characters());
    EXPECT_EQ(utf8, textUtf8(text, cp437Characters()));
    EXPECT_EQ(utf8.substr(0, 6), "ab \n\xC3\xA9");
    EXPECT_EQ(text.length, plain.text.size());
    ASSERT_TRUE(support::treeIsSound(text));
    for (const Edit edit : {Edit::textStart, Edit::del, Edit::wordRight, Edit::insert, Edit::textEnd,
                            Edit::backspace, Edit::up, Edit::insert}) {
        applyEdit(text, edit, 'q');
        apply(plain, edit, 'q');
    }
    EXPECT_EQ(text.cursor, plain.cursor);
    std::string joined;
    for (const std::string_view chunk : textChunks(text)) {
        joined += chunk;
    }
    EXPECT_EQ(joined, plain.text);
    const TextModel empty;
    EXPECT_TRUE(textChunks(empty).begin() == textChunks(empty).end());
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

// The shapes a chunked text finds hard, each typed forwards (full chunks) and backwards (a key
// then Left, so chunks split in halves): from positions at and around the chunk boundaries
// and the shape's own seams, every move, once and then again, must land where the plain
// string's does, and a key and Backspace there must leave the tree sound.
TEST(TextModel, AgreesWithAPlainStringOnHardShapes) {
    const std::size_t c = chunkCapacity;
    const struct {
        const char* name;
        std::string text;
    } shapes[] = {
        {"blanks, then a long word", std::string(3 * c + 100, ' ') + std::string(3 * c, 'a')},
        {"a long word, then blanks", std::string(3 * c, 'a') + std::string(2 * c + 7, ' ')},
        {"blanks of every kind around words", repeated(" \t\n", c) + "word" + repeated("\n\t ", c) + "x"},
        {"nothing but blanks", std::string(4 * c, ' ')},
        {"one long word", std::string(4 * c + 1, 'w')},
        {"two long lines", std::string(3 * c - 5, 'a') + "\n" + std::string(3 * c, 'b')},
        {"long, short and long lines", std::string(2 * c, 'a') + "\nbb\n" + std::string(3 * c, 'c') + "\n"},
        {"lines of nothing", std::string(2 * c + 3, '\n')},
        {"short lines", repeated("abc\n", c)},
        {"a blank at the chunk boundary", std::string(c - 1, 'a') + " " + std::string(c, 'b') + " " +
                                             std::string(c - 1, 'c')},
        {"a newline at the chunk boundary", std::string(c, 'a') + "\n" + std::string(c - 2, 'b') + "\n\n" +
                                               std::string(c, 'c')},
        {"words across chunks", repeated("abcdefghij klm\t", 3 * c / 15)},
    };
    const Edit moves[] = {Edit::left,  Edit::right,    Edit::home,      Edit::end,      Edit::up,
                          Edit::down,  Edit::wordLeft, Edit::wordRight, Edit::textStart, Edit::textEnd};
    for (const auto& shape : shapes) {
        for (const bool backwards : {false, true}) {
            TextModel text;
            PlainText plain;
            for (std::size_t i = 0; i < shape.text.size(); ++i) {
                const char k = shape.text[backwards ? shape.text.size() - 1 - i : i];
                applyEdit(text, Edit::insert, k);
                apply(plain, Edit::insert, k);
                if (backwards) {
                    applyEdit(text, Edit::left, 0);
                    apply(plain, Edit::left, 0);
                }
            }
            ASSERT_EQ(textUtf8(text, cp437Characters()), shape.text) << shape.name;
            ASSERT_TRUE(support::treeIsSound(text)) << shape.name;
            std::vector<std::size_t> positions;
            const std::size_t length = shape.text.size();
            for (std::size_t p = 0; p <= length; p += c / 2) {
                for (std::size_t near = p < 2 ? 0 : p - 2; near <= std::min(p + 2, length); ++near) {
                    positions.push_back(near);
                }
            }
            for (std::size_t p = 1; p < length; ++p) {
                if (shape.text[p] != shape.text[p - 1]) { // the shape's seams
                    positions.push_back(p);
                }
            }
            positions.push_back(length);
            for (const std::size_t at : positions) {
                for (const Edit move : moves) {
                    text.cursor = at;
                    plain.cursor = at;
                    for (int twice = 0; twice < 2; ++twice) {
                        applyEdit(text, move, 0);
                        apply(plain, move, 0);
                        ASSERT_EQ(text.cursor, plain.cursor)
                            << shape.name << (backwards ? ", typed backwards" : "") << ", from " << at
                            << ", edit " << static_cast<int>(move) << ", time " << twice + 1;
                    }
                }
                // Moves are asked of chunks that remember where their kinds stand; an edit
                // there must make them forget.
                text.cursor = at;
                plain.cursor = at;
                for (const Edit edit : {Edit::insert, Edit::wordLeft, Edit::backspace, Edit::wordRight,
                                        Edit::del, Edit::end, Edit::insert, Edit::up}) {
                    applyEdit(text, edit, ' ');
                    apply(plain, edit, ' ');
                    ASSERT_EQ(text.cursor, plain.cursor) << shape.name << ", edits from " << at;
                }
                ASSERT_TRUE(support::treeIsSound(text)) << shape.name << ", edits from " << at;
            }
            EXPECT_EQ(textUtf8(text, cp437Characters()), plain.text) << shape.name;
        }
    }
}

} // namespace

namespace typvue_gap_tests {

using namespace typvue;
using support::applyEdit;
using support::Edit;
using support::PlainText;

// What the cursor context means, read off the plain string: the character before the cursor,
// and the last non-blank (blank: space or tab) between the line's start and the cursor.
CursorContext contextOf(const PlainText& plain) {
    CursorContext expected;
    if (plain.cursor == 0) {
        return expected;
    }
    expected.before = static_cast<unsigned char>(plain.text[plain.cursor - 1]);
    for (std::size_t i = plain.cursor; i-- > 0 && plain.text[i] != '\n';) {
        if (plain.text[i] != ' ' && plain.text[i] != '\t') {
            expected.lineBlank = false;
            expected.lastNonBlank = static_cast<unsigned char>(plain.text[i]);
            break;
        }
    }
    return expected;
}

std::string joinedParts(const TextModel& text) {
    std::string all;
    for (const std::string_view part : textChunks(text)) {
        EXPECT_FALSE(part.empty());
        all += part;
    }
    return all;
}

std::size_t chunkCount(const TextModel& text) {
    std::size_t n = 0;
    for (std::uint32_t id = text.first; id != 0; id = text.chunks[id].next) {
        ++n;
    }
    return n;
}

// From every chunk edge and a few places either side of one, edits that open a gap, type into
// it, move it back and forth by a character and by a line, widen it both ways with Backspace
// and Delete, fill the chunk until it splits and empty it until it joins a neighbour: after
// every edit the text, the cursor, the context before the cursor and the characters around it
// are the plain string's, and the tree and its gaps are sound.
TEST(TextModel, EditsAtTheGapAndTheChunkEdgesAgreeWithAPlainString) {
    const std::size_t c = chunkCapacity;
    std::string start;
    for (std::size_t i = 0; start.size() < 3 * c + c / 2; ++i) {
        start += "ab c\nde\tfg  h"[i % 13];
    }
    std::vector<Edit> script = {Edit::insert, Edit::insert, Edit::left,      Edit::left,  Edit::insert,
                                Edit::right,  Edit::right,  Edit::right,     Edit::insert, Edit::del,
                                Edit::del,    Edit::backspace, Edit::backspace, Edit::backspace, Edit::up,
                                Edit::insert, Edit::down,   Edit::insert,    Edit::home,  Edit::insert,
                                Edit::end,    Edit::insert, Edit::del,       Edit::left,  Edit::backspace};
    script.insert(script.end(), c + 10, Edit::insert);        // the chunk fills and splits
    script.insert(script.end(), c / 2 + 40, Edit::backspace); // and shrinks until it joins
    script.insert(script.end(), 30, Edit::del);
    std::vector<std::size_t> starts;
    for (std::size_t edge = 0; edge <= start.size(); edge += c) {
        for (std::size_t p = edge < 2 ? 0 : edge - 2; p <= std::min(edge + 2, start.size()); ++p) {
            starts.push_back(p);
        }
    }
    starts.push_back(start.size());
    for (const std::size_t from : starts) {
        TextModel text;
        PlainText plain;
        for (const char k : start) {
            applyEdit(text, Edit::insert, k);
            apply(plain, Edit::insert, k);
        }
        text.cursor = from;
        plain.cursor = from;
        for (std::size_t step = 0; step < script.size(); ++step) {
            const char k = "xy \n"[step % 4];
            applyEdit(text, script[step], k);
            apply(plain, script[step], k);
            ASSERT_EQ(text.cursor, plain.cursor) << "from " << from << ", step " << step;
            ASSERT_EQ(text.length, plain.text.size()) << "from " << from << ", step " << step;
            ASSERT_TRUE(support::treeIsSound(text)) << "from " << from << ", step " << step;
            const CursorContext got = cursorContext(text);
            const CursorContext expected = contextOf(plain);
            ASSERT_EQ(got.before, expected.before) << "from " << from << ", step " << step;
            ASSERT_EQ(got.lineBlank, expected.lineBlank) << "from " << from << ", step " << step;
            ASSERT_EQ(got.lastNonBlank, expected.lastNonBlank) << "from " << from << ", step " << step;
            for (std::size_t p = plain.cursor < 3 ? 0 : plain.cursor - 3; p <= plain.cursor + 3; ++p) {
                const int expectedAt = p < plain.text.size() ? static_cast<unsigned char>(plain.text[p]) : -1;
                ASSERT_EQ(characterAt(text, p), expectedAt) << "from " << from << ", step " << step << ", at " << p;
            }
        }
        ASSERT_EQ(joinedParts(text), plain.text) << "from " << from;
    }
}

// While chunks have gaps in their middles a reading gives a chunk in two parts; closing the
// gaps gives one part a chunk, the same text, and a model that edits on as before.
TEST(TextModel, ClosingTheGapsLeavesOnePartAChunk) {
    const std::size_t c = chunkCapacity;
    TextModel text;
    PlainText plain;
    const auto both = [&](Edit edit, char k) {
        applyEdit(text, edit, k);
        apply(plain, edit, k);
    };
    for (std::size_t i = 0; i < 4 * c; ++i) {
        both(Edit::insert, "abc \n"[i % 5]);
    }
    // A key and a Backspace in the middle of several chunks: each keeps a gap there.
    for (const std::size_t at : {c / 3, c + c / 2, 3 * c - c / 4}) {
        text.cursor = at;
        plain.cursor = at;
        both(Edit::insert, 'q');
        both(Edit::left, 0);
        both(Edit::backspace, 0);
    }
    std::size_t parts = 0;
    for (const std::string_view part : textChunks(text)) {
        parts += part.empty() ? 0u : 1u;
    }
    EXPECT_GT(parts, chunkCount(text));
    EXPECT_EQ(joinedParts(text), plain.text);
    closeGaps(text);
    ASSERT_TRUE(support::treeIsSound(text));
    parts = 0;
    for (const std::string_view part : textChunks(text)) {
        EXPECT_FALSE(part.empty());
        ++parts;
    }
    EXPECT_EQ(parts, chunkCount(text));
    EXPECT_EQ(joinedParts(text), plain.text);
    for (const Edit edit : {Edit::up, Edit::insert, Edit::wordLeft, Edit::del, Edit::down, Edit::backspace,
                            Edit::insert, Edit::textStart, Edit::del, Edit::insert}) {
        both(edit, 'z');
        ASSERT_EQ(text.cursor, plain.cursor);
        ASSERT_TRUE(support::treeIsSound(text));
    }
    EXPECT_EQ(joinedParts(text), plain.text);
}

} // namespace typvue_gap_tests
