// The text model's edits done the slow, obvious way on a plain string: the reference that the
// chunked model is checked against.
#pragma once

#include <cstddef>
#include <string>

namespace support {

enum class Edit { insert, backspace, del, left, right, home, end, up, down, wordLeft, wordRight,
                  textStart, textEnd };
inline constexpr int editCount = 13;

struct PlainText {
    std::string text;
    std::size_t cursor = 0;
};

void apply(PlainText& plain, Edit edit, char c = 'x');

} // namespace support
