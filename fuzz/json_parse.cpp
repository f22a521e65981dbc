/*
 * Parses output text into a `Json` document.
 */
#include "json_parse.h"

namespace fuzzing {

// `false` turns off exceptions, so callers must check `is_discarded()`.
Json parsedJson(std::string_view text) { return Json::parse(text, nullptr, false); }

} // namespace fuzzing
