/*
 * Decides by file identity, not by name, whether a run would write into a log it reads, stopping
 * at the first such output.
 */
#include "run/run_policy.h"

#include <algorithm>

namespace typvue {

bool isTheLogItself(const FileIdentity& log, const FileIdentity& output) {
    // Two handles on one terminal may be the same file, yet only a regular log counts.
    return log.kind == FileKind::regular && isSameFile(log, output);
}

OwnOutputCheck outputsSpareTheLogs(std::span<const RunFile> logs, std::span<const RunFile> outputs) {
    for (const RunFile& output : outputs) {
        if (output.identity.kind != FileKind::regular) {
            continue;
        }
        const auto log = std::find_if(logs.begin(), logs.end(), [&](const RunFile& candidate) {
            return isTheLogItself(candidate.identity, output.identity);
        });
        if (log != logs.end()) {
            // The result borrows its name from the caller's entries, so their text must outlive
            // it.
            return {.spared = false, .named = output.name == "-" ? log->name : output.name};
        }
    }
    // Empty lists also end here, with spared at its default of true.
    return {};
}

bool anyRegularOutput(std::span<const RunFile> outputs) {
    return std::any_of(outputs.begin(), outputs.end(),
                       [](const RunFile& output) { return output.identity.kind == FileKind::regular; });
}

} // namespace typvue
