// Fuzz target of the text model: every input is an edit script, applied to the chunked model
// and to a plain string edited the slow, obvious way. The two must agree on the length and the
// cursor after every edit, and on the whole text at the end; the model's tree must be sound.
#include "fuzz_common.h"

#include "plain_text.h"
#include "text_model_edits.h"
#include "log/log_characters.h"
#include "session/text_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

using fuzzing::fail;

namespace {

// The one place that reads the model's text back.
std::string modelText(const typvue::TextModel& text) {
    return typvue::textUtf8(text, typvue::cp437Characters());
}

struct Start {
    typvue::TextModel text;
    support::PlainText plain;
};

// A text of `length` characters from `pattern` with the cursor `back` characters from its
// end: the chunk boundaries are there before the script's first edit.
Start startingText(std::size_t length, std::string_view pattern, std::size_t back) {
    Start start;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = pattern[i % pattern.size()];
        support::applyEdit(start.text, support::Edit::insert, c);
        support::apply(start.plain, support::Edit::insert, c);
    }
    for (std::size_t i = 0; i < back; ++i) {
        support::applyEdit(start.text, support::Edit::left, 0);
        support::apply(start.plain, support::Edit::left);
    }
    return start;
}

// Built once: copying a few chunks costs far less than typing them for every input.
const std::array<Start, 4>& startingTexts() {
    static const std::array<Start, 4> starts = {
        Start{},
        startingText(typvue::chunkCapacity - 1, "abc d", 0),
        startingText(typvue::chunkCapacity + 100, "ab c\nd\te", 300),
        startingText(3 * typvue::chunkCapacity + 7, "word word\tword\n\n", typvue::chunkCapacity + 1),
    };
    return starts;
}

// The high half of an edit's byte picks the character an insert types.
constexpr std::string_view typed = "ab \nc\td e\nf g h\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    if (size == 0) {
        return 0;
    }
    const Start& start = startingTexts()[data[0] % 4];
    static typvue::TextModel text;
    static support::PlainText plain;
    text = start.text;
    plain = start.plain;
    for (std::size_t i = 1; i < size; ++i) {
        // The low half picks the edit; the picks past the last edit insert too, so that texts grow.
        const unsigned pick = data[i] & 15u;
        const auto edit = pick >= support::editCount ? support::Edit::insert : static_cast<support::Edit>(pick);
        const char c = typed[data[i] >> 4];
        support::applyEdit(text, edit, c);
        support::apply(plain, edit, c);
        if (text.cursor != plain.cursor || text.length != plain.text.size()) {
            fail("text model and reference part at edit " + std::to_string(i));
        }
        // The whole tree only after edits 1, 2, 4, 8...: a count gone wrong stays wrong, and
        // walking it after every edit would cost the square of the script's length.
        if ((i & (i - 1)) == 0 && !support::treeIsSound(text)) {
            fail("the text model's tree is unsound after edit " + std::to_string(i));
        }
    }
    if (!support::treeIsSound(text) ||
        text.newlines != static_cast<std::size_t>(std::count(plain.text.begin(), plain.text.end(), '\n'))) {
        fail("the text model's tree is unsound at the end");
    }
    if (modelText(text) != plain.text) {
        fail("text model and reference end with different texts");
    }
    return 0;
}
