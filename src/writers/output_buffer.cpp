/*
 * Gathers output in a block and passes it on, when full, to memory, a window or a file descriptor,
 * in that order of preference. put and room flush when space runs out, but the last bytes leave
 * only when the caller flushes.
 */
#include "writers/output_buffer.h"

#include "platform/platform_io.h"
#include "writers/output_window.h"

#include <algorithm>
#include <cstring>

namespace typvue {

void flush(OutputBuffer& out) {
    if (out.used > 0 && !out.failed && out.memory != nullptr) {
        out.memory->append(out.bytes.data(), out.used);
    } else if (out.used > 0 && !out.failed && out.window != nullptr) {
        out.failed = !passOn(*out.window, out.log, {out.bytes.data(), out.used});
    } else if (out.used > 0 && !out.failed) {
        const WriteResult result = writeFully(out.fd, out.bytes.data(), out.used);
        out.failed = result != WriteResult::written;
        // The reader has gone: end as typvue does, by SIGPIPE when the caller expects it.
        if (result == WriteResult::pipeClosed) {
            endForClosedOutput();
        }
    }
    // Emptied after a failure too: later text is then dropped, and put still finds space and ends.
    out.used = 0;
}

void put(OutputBuffer& out, std::string_view text) {
    while (!text.empty()) {
        if (out.used == out.bytes.size()) {
            flush(out);
        }
        const std::size_t n = std::min(text.size(), out.bytes.size() - out.used);
        std::memcpy(out.bytes.data() + out.used, text.data(), n);
        out.used += n;
        text.remove_prefix(n);
    }
}

// `size` must not exceed the whole block. `used` is not advanced, so bytes written here count only
// once the caller adds them.
char* room(OutputBuffer& out, std::size_t size) {
    if (out.bytes.size() - out.used < size) {
        flush(out);
    }
    return out.bytes.data() + out.used;
}

void put(OutputBuffer& out, char c) {
    if (out.used == out.bytes.size()) {
        flush(out);
    }
    out.bytes[out.used++] = c;
}

} // namespace typvue
