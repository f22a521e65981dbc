// The cost floor of a typvue-stats summary: the same reader with the same 64 KiB block, and
// per keystroke only what no analysis can do without: the interval, the pause test, the
// per-tick count, the key and class counts, and each text key's character appended to one
// string. No text model, no segments, no bursts, nothing written but the totals.
//
//   typvue_stats_floor LOGFILE
#include "log/log_reader.h"
#include "platform/platform_io.h"
#include "session/session_analysis.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: typvue_stats_floor LOGFILE\n", stderr);
        return 2;
    }
    const int fd = typvue::openLogFile(argv[1]);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> block(65536);
    typvue::LogReader reader{.fd = fd, .block = block};
    typvue::LogHeader header;
    typvue::readHeader(reader, header);

    // The default two-second threshold in whole ticks.
    constexpr std::uint32_t pauseTicks = 37;
    auto perTick = std::make_unique<std::array<std::uint64_t, pauseTicks>>();
    auto keyCounts = std::make_unique<std::array<std::uint64_t, 65536>>();
    std::array<std::uint64_t, 5> classCounts{};
    std::uint64_t keystrokes = 0;
    std::uint64_t totalTicks = 0;
    std::uint64_t pauses = 0;
    std::uint32_t previous = 0;
    std::string text;
    typvue::LogEntry entry;
    while (typvue::readEntry(reader, entry) > 0) {
        if (typvue::isComment(entry)) {
            continue;
        }
        if (keystrokes++ > 0) {
            const std::uint32_t d = typvue::intervalTicks(previous, entry.tickCount);
            totalTicks += d;
            if (d >= pauseTicks) {
                ++pauses;
            } else {
                ++(*perTick)[d];
            }
        }
        previous = entry.tickCount;
        ++(*keyCounts)[entry.record.keyWord];
        const typvue::KeyAction action = typvue::classifyKey(entry.record.keyWord);
        ++classCounts[static_cast<std::size_t>(action.keyClass)];
        if (action.keyClass == typvue::KeyClass::text) {
            text += action.character;
        }
    }
    typvue::closeLogFile(fd);
    std::printf("%llu keystrokes, %llu ticks, %llu pauses, %zu characters typed\n",
                static_cast<unsigned long long>(keystrokes), static_cast<unsigned long long>(totalTicks),
                static_cast<unsigned long long>(pauses), text.size());
    return 0;
}
