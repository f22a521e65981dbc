#include "writers/control_pictures.h"

namespace typvue {

std::string controlPictures(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        // U+2400 + byte, or U+2421, in UTF-8: E2 90 80+n.
        const unsigned picture = byte == 0x7F ? 0x21u : byte;
        out += '\xE2';
        out += '\x90';
        out += static_cast<char>(0x80u + picture);
    }
    return out;
}

} // namespace typvue
