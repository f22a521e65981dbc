// The rules both programs run by: their exit statuses and what they refuse to write into.
#pragma once

#include "platform/platform_io.h"

#include <span>
#include <string_view>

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

// A log or an output of a run, by the name it was given and the file it is. Standard input
// and standard output are named "-"; their identity is their descriptor's.
struct RunFile {
    std::string_view name;
    FileIdentity identity;
};

// Whether no output of the run is one of its logs. When one is, `named` is what the message
// names: the output by its name, or the log when the output is standard output, which the
// user never named.
struct OwnOutputCheck {
    bool spared = true;
    std::string_view named;
};

// The one check of every run before it writes anything: typvue's report, typvue-stats' single
// log and its study.
OwnOutputCheck outputsSpareTheLogs(std::span<const RunFile> logs, std::span<const RunFile> outputs);

// Whether any output is a regular file, the only kind that can be a log: a run of many logs
// looks at them only then.
bool anyRegularOutput(std::span<const RunFile> outputs);

} // namespace typvue
