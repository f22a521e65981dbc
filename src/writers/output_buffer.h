// One buffered writer for typvue-stats: output is gathered into large requests.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace typvue {

struct OutputWindow;

struct OutputBuffer {
    int fd = 1;
    bool failed = false;
    std::size_t used = 0;
    // In a study: the window that holds the output until its log's turn, instead of `fd`.
    OutputWindow* window = nullptr;
    std::size_t log = 0; // the log's place in the window
    // Instead of `fd` and the window: the output kept in memory, to be written after another's.
    std::string* memory = nullptr;
    std::array<char, 65536> bytes{};
};

void put(OutputBuffer& out, std::string_view text);
void put(OutputBuffer& out, char c);
// Room for `size` bytes (at most the buffer's) after what is gathered, flushing first when
// there is less: the caller writes there and adds what it wrote to `used`.
char* room(OutputBuffer& out, std::size_t size);
// Writes what is gathered; after a failure nothing more is written.
void flush(OutputBuffer& out);

} // namespace typvue
