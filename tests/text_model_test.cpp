// The text model against its definitions and against a plain string that does the same edits
// the slow way, over the shapes that are hard for a chunked tree.
#include "plain_text.h"
#include "session/text_model.h"
#include "text_model_edits.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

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
    std::string all = textUtf8(text);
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
    EXPECT_EQ(textUtf8(text), plain.text);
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
    EXPECT_EQ(textUtf8(text), plain.text);
}

} // namespace
