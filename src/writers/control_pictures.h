// Text from outside the program, made safe to show on a terminal: a control byte in a file
// name or a log's text could otherwise move the cursor, clear the screen or end the line.
#pragma once

#include <string>
#include <string_view>

namespace typvue {

// `bytes` with each C0 control byte 0x00-0x1F shown as its Unicode control picture
// U+2400-U+241F and DEL as U+2421, in UTF-8. Every other byte is kept as it is.
std::string withControlPictures(std::string_view bytes);

// Whether `byte` is one that has a picture, and the picture's three UTF-8 bytes written at `p`;
// returns the end.
constexpr bool hasControlPicture(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}
char* putControlPicture(char* p, unsigned char byte);

} // namespace typvue
