#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "stats/stats_run.h"

#include <new>
#include <string_view>

int main(int argc, char** argv) {
    typvue::setUpConsole();
    try {
        return typvue::exitCode(typvue::runStats(argc, argv, 1, 2));
    } catch (const std::bad_alloc&) {
        // Said without allocating: there may be nothing left to allocate.
        constexpr std::string_view message = "typvue-stats: out of memory\n";
        (void)typvue::writeFully(2, message.data(), message.size());
        return typvue::exitCode(typvue::ExitStatus::failed);
    }
}
