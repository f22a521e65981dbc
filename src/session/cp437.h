// Log texts are bytes of the PC's code page 437; everything typvue-stats gives out is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace typvue {

// Bytes below 0x80 stay themselves; the upper half becomes its Unicode character.
void appendUtf8(std::string& out, unsigned char byte);
void appendUtf8(std::string& out, std::string_view bytes);
std::string cp437ToUtf8(std::string_view bytes);
// Writes the byte's UTF-8 at `p`, which needs room for 3 bytes, and returns its end.
char* putUtf8(char* p, unsigned char byte);

} // namespace typvue
