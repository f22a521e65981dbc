// The rules both programs run by: their exit statuses and what they refuse to write into.
#pragma once

#include "platform/platform_io.h"

namespace typvue {

enum class ExitStatus {
    done = 0,
    // The log could not be opened or read to its end, or an output could not be written.
    failed = 1,
    usage = 2,
};

inline int exitCode(ExitStatus status) {
    return static_cast<int>(status);
}

// True when writing to `output` would write into the log being read: the same regular file,
// by whatever name, link or descriptor it was reached. Output appended to its own log would
// read itself back until the disk is full; a file truncated for it would lose the log.
bool isTheLogItself(const FileIdentity& log, const FileIdentity& output);

} // namespace typvue
