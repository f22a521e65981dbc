#include "report/console.h"

#include "platform/platform_io.h"

namespace typvue {

void writeBytes(Console& console, Channel channel, std::string_view bytes) {
    if (bytes.empty() || (channel == Channel::out && console.outClosed)) {
        return;
    }
    const int fd = channel == Channel::out ? console.outFd : console.errFd;
    const WriteResult result = writeFully(fd, bytes.data(), bytes.size());
    // A failed write is not reported and does not stop the run; only standard output's
    // failure changes the exit status, since it leaves the report incomplete.
    if (result == WriteResult::written || channel == Channel::err) {
        return;
    }
    console.outFailed = true;
    if (result == WriteResult::pipeClosed) {
        console.outClosed = true;
        endForClosedOutput();
    }
}

void writeNewlines(Console& console, Channel channel, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        writeBytes(console, channel, "\r\n");
    }
}

} // namespace typvue
