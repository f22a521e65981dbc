#include "writers/control_pictures.h"

namespace typvue {

std::string withControlPictures(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // U+2400 + byte is E2 90 80+byte in UTF-8; DEL's picture is U+2421.
            shown += '\xE2';
            shown += '\x90';
            shown += static_cast<char>(byte == 0x7F ? 0xA1 : 0x80 + byte);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace typvue
