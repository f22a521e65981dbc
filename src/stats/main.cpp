#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "stats/stats_messages.h"
#include "stats/stats_run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>

namespace {

std::atomic_flag outOfMemorySaid = ATOMIC_FLAG_INIT;

// Out of memory ends the run at once, saying so without allocating. A bad_alloc would need
// memory of its own to be thrown, and with none left the runtime aborts instead. In a study
// several workers can run out at once: the first says it and ends the run, the others wait
// for that.
[[noreturn]] void outOfMemory() {
    if (outOfMemorySaid.test_and_set()) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    const std::string_view message = typvue::messageRows[static_cast<std::size_t>(typvue::Message::outOfMemory)].text;
    (void)typvue::writeFully(2, message.data(), message.size());
    typvue::removePendingFiles();
    std::_Exit(typvue::exitCode(typvue::ExitStatus::failed));
}

// Installed before the other static objects are made, some of which allocate.
struct OutOfMemoryHandler {
    OutOfMemoryHandler() noexcept { std::set_new_handler(outOfMemory); }
};
[[gnu::init_priority(101)]] const OutOfMemoryHandler outOfMemoryHandler;

} // namespace

int main(int argc, char** argv) {
    typvue::setUpConsole();
    typvue::removePendingFilesOnSignals();
    return typvue::exitCode(typvue::runStats(argc, argv, 1, 2));
}
