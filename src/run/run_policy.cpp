#include "run/run_policy.h"

namespace typvue {

bool isTheLogItself(const FileIdentity& log, const FileIdentity& output) {
    return log.kind == FileKind::regular && isSameFile(log, output);
}

OwnOutputCheck outputsSpareTheLogs(std::span<const RunFile> logs, std::span<const RunFile> outputs) {
    for (const RunFile& output : outputs) {
        if (output.identity.kind != FileKind::regular) {
            continue;
        }
        for (const RunFile& log : logs) {
            if (isTheLogItself(log.identity, output.identity)) {
                return {.spared = false, .named = output.name == "-" ? log.name : output.name};
            }
        }
    }
    return {};
}

bool anyRegularOutput(std::span<const RunFile> outputs) {
    for (const RunFile& output : outputs) {
        if (output.identity.kind == FileKind::regular) {
            return true;
        }
    }
    return false;
}

} // namespace typvue
