// What typvue-stats costs before it writes anything: the one pipeline, with the same reader,
// the same 64 KiB block and the full analysis, and no consumer. Beside the program's own
// times it shows what the outputs add.
//
//   typvue_stats_floor LOGFILE
#include "platform/platform_io.h"
#include "stats/stats_pipeline.h"

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: typvue_stats_floor LOGFILE\n", stderr);
        return 2;
    }
    const int fd = typvue::openLogFile(argv[1]).fd;
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> block(65536);
    auto reader = std::make_unique<typvue::LogReader>();
    reader->fd = fd;
    reader->block = block;
    auto analysis = std::make_unique<typvue::SessionAnalysis>();
    const typvue::PipelineRun run = typvue::runPipeline(*reader, {}, {}, *analysis);
    typvue::closeLogFile(fd);
    std::printf("%llu entries, %llu keystrokes, %llu ticks, %llu pauses, %zu characters kept\n",
                static_cast<unsigned long long>(run.entries),
                static_cast<unsigned long long>(analysis->keystrokes()),
                static_cast<unsigned long long>(analysis->typingTicks()),
                static_cast<unsigned long long>(analysis->pauses()), analysis->text().length);
    return reader->failed ? 1 : 0;
}
