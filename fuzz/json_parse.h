// The JSON target's reading of the program's JSON back, as a document of the JSON library.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace fuzzing {

// Members in a vector each, not a tree node each: the objects are small. A type of its own,
// so that none of the library's code this target runs is shared with the program's.
template <class Key, class Value, class Less, class Allocator>
struct CheckedMembers : nlohmann::ordered_map<Key, Value, Less, Allocator> {
    using nlohmann::ordered_map<Key, Value, Less, Allocator>::ordered_map;
};
using Json = nlohmann::basic_json<CheckedMembers>;

// `text` parsed, or a discarded value where it is no JSON. Built without the sanitizers: the
// parse reads the target's own copy of the output, where they find nothing, and under them
// it took three times as long, a good part of the target's time.
Json parsedJson(std::string_view text);

} // namespace fuzzing
