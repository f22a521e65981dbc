// Text for a terminal, made harmless: a log's or a file name's control characters would
// otherwise reach the terminal raw and could set its title, clear it or fake lines.
#pragma once

#include <string>
#include <string_view>

namespace typvue {

// `utf8` with each C0 control character (U+0000 to U+001F) shown as its Unicode control
// picture (U+2400 to U+241F) and DEL as U+2421; every other byte stays as it is.
std::string controlPictures(std::string_view utf8);

} // namespace typvue
