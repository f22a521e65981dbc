// The console output channel: counted byte runs written straight to standard output or
// standard error, one write request per run, nothing buffered. A text and the line break
// after it are separate requests, as the report is defined: each piece goes out the moment
// it is ready.
#pragma once

#include <string_view>

namespace typvue {

enum class Channel { out, err };

// The descriptors are plain values so a test can aim the report at a pipe or a file.
struct Console {
    int outFd = 1;
    int errFd = 2;
    // A write to standard output failed; the run goes on but ends with status 1.
    bool outFailed = false;
    // Standard output's reader has gone: nothing written later can arrive, so the run ends.
    bool outClosed = false;
};

void writeBytes(Console& console, Channel channel, std::string_view bytes);
inline void writeOut(Console& console, std::string_view bytes) {
    writeBytes(console, Channel::out, bytes);
}
inline void writeErr(Console& console, std::string_view bytes) {
    writeBytes(console, Channel::err, bytes);
}

// Each CR LF pair is its own 2-byte request.
void writeNewlines(Console& console, Channel channel, unsigned count);

} // namespace typvue
