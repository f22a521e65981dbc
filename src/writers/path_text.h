// A file name as every output shows it: messages, the study's summary, JSON and CSV alike.
// Names are bytes, most of them UTF-8; what comes out is always UTF-8 that a terminal shows
// and never obeys, and two different names never come out the same.
#pragma once

#include <string>
#include <string_view>

namespace typvue {

// `path` in UTF-8, each well-formed UTF-8 character as it is, except:
// - a C0 control U+0000-U+001F as its control picture U+2400-U+241F, DEL as U+2421;
// - a C1 control U+0080-U+009F and a bidirectional control (U+202A-U+202E, U+2066-U+2069)
//   as `\u` and four upper-case hexadecimal digits, as in `\u202E`;
// - a byte that begins no well-formed character (an overlong form, a surrogate, a code point
//   past U+10FFFF, a cut or stray byte) as `\x` and two digits, as in `\xFF`;
// - a backslash that would read as the start of one of these escapes (a name that holds the
//   text `\xFF` itself) as the escape of its own byte, `\x5C`.
// So every escape reads back as the byte or character it stands for, and any other backslash,
// as in `C:\Users\x.log`, is itself.
std::string pathText(std::string_view path);

} // namespace typvue
