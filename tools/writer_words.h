// The built-in word list of the writer model.
#pragma once

#include <string_view>
#include <vector>

namespace writer {

// Common English words, most frequent first.
const std::vector<std::string_view>& commonWords();

} // namespace writer
