// Fuzz target of typvue-stats' page (--html): every input is a log, run through the program's
// pipeline into the page. The page must be UTF-8, within its bound for the log's keystrokes,
// and no log byte may become markup: it must have exactly the markup of the page of the same
// log with every markup character of its texts made an 'x'.
#include "stats_input.h"

#include "stats/stats_run.h"
#include "writers/html_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fcntl.h>

using fuzzing::fail;

namespace {

// The log with every markup character of its texts, creator, comments and typed keys alike,
// made an 'x'. The bytes are walked as the format lays them out.
std::string tamed(const std::uint8_t* data, std::size_t size) {
    std::string log(reinterpret_cast<const char*>(data), size);
    const auto tame = [&log](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count && i < log.size(); ++i) {
            if (std::string_view("<>&\"'").find(log[i]) != std::string_view::npos) {
                log[i] = 'x';
            }
        }
    };
    const auto le16 = [&log](std::size_t at) {
        return at + 1 < log.size() ? static_cast<std::size_t>(static_cast<unsigned char>(log[at]) |
                                                              static_cast<unsigned char>(log[at + 1]) << 8)
                                   : 0;
    };
    std::size_t at = 14 + le16(12);
    tame(14, le16(12));
    while (at + 14 <= log.size()) {
        const bool comment = le16(at + 4) == 0x0100;
        const std::size_t length = comment ? le16(at + 6) : 0;
        if (comment) {
            tame(at + 14, length);
        } else {
            tame(at + 8, 1); // the key word's ASCII byte
        }
        at += 14 + length;
    }
    return log;
}

// How many of '<', '>' and '"' the page holds, in one pass. The page is this target's own
// copy, so AddressSanitizer's check of every byte read finds nothing there; it was a tenth
// of the target's time. Plain counters and pointers: a call into code the sanitizer checks
// would not be inlined here.
__attribute__((no_sanitize("address"))) std::array<std::size_t, 3> markupOf(std::string_view page) {
    std::size_t opens = 0;
    std::size_t closes = 0;
    std::size_t quotes = 0;
    const char* const end = page.data() + page.size();
    for (const char* p = page.data(); p != end; ++p) {
        opens += *p == '<' ? 1 : 0;
        closes += *p == '>' ? 1 : 0;
        quotes += *p == '"' ? 1 : 0;
    }
    return {opens, closes, quotes};
}

} // namespace

// A log longer than the page replays, whose text and S-notation are longer than it shows.
extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::Output output{.row = typvue::outputNamed("--html"), .fd = fuzzing::outputFile()};
    fuzzing::startOutputs({&output, 1});
    const fuzzing::InitialLog vast = fuzzing::vastLog();
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* page[] = {"typvue-stats", "--html", "-", vast.path.c_str()};
    if (typvue::runStats(4, page, devNull, devNull) != typvue::ExitStatus::done) {
        fail("the page of a long log could not be written");
    }
    close(devNull);
    close(vast.fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    const int pageFd = fuzzing::outputFile();
    fuzzing::emptyFile(pageFd);
    const fuzzing::Output page{.row = typvue::outputNamed("--html"), .fd = pageFd};
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&page, 1});
    const std::string pageBytes = fuzzing::written(pageFd);
    if (pageBytes.size() > typvue::pageFixedBytesAtMost + typvue::pageBytesPerKeystroke * run.analysis.keystrokes()) {
        fail("the page is larger than its bound");
    }
    fuzzing::resetRun(run);

    // A log whose texts hold no markup character is its own tamed log.
    const std::string tame = tamed(data, size);
    if (std::equal(tame.begin(), tame.end(), data)) {
        return 0;
    }
    fuzzing::emptyFile(pageFd);
    fuzzing::StatsRun& tameRun = fuzzing::runInput(reinterpret_cast<const std::uint8_t*>(tame.data()), tame.size(), {&page, 1});
    if (markupOf(pageBytes) != markupOf(fuzzing::written(pageFd))) {
        fail("a log byte became markup in the page");
    }
    fuzzing::resetRun(tameRun);
    return 0;
}
