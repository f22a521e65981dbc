#include "run/run_policy.h"

namespace typvue {

bool isTheLogItself(const FileIdentity& log, const FileIdentity& output) {
    return log.kind == FileKind::regular && isSameFile(log, output);
}

} // namespace typvue
