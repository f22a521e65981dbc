/*
 * Replaces control bytes with three-byte UTF-8 pictures, withControlPictures building a whole
 * string through putControlPicture, which writes one.
 */
#include "writers/control_pictures.h"

#include <array>

namespace typvue {

// Needs three bytes of room at `p`, and a `byte` that hasControlPicture accepts: 0x0A gives E2 90
// 8A, U+240A.
char* putControlPicture(char* p, unsigned char byte) {
    // U+2400 + byte is E2 90 80+byte in UTF-8; DEL's picture is U+2421.
    *p++ = '\xE2';
    *p++ = '\x90';
    *p++ = static_cast<char>(byte == 0x7F ? 0xA1 : 0x80 + byte);
    return p;
}

std::string withControlPictures(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (hasControlPicture(byte)) {
            std::array<char, 3> picture{};
            shown.append(picture.data(), putControlPicture(picture.data(), byte));
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace typvue
