// Fuzz target of typvue-stats' process graph (--svg): every input is a log, run through the
// program's pipeline into the graph. The graph must be a whole XML document of UTF-8 with no
// control character XML refuses, and stay within its bound however long the log's texts.
#include "stats_input.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzing::fail;

namespace {

// However many entries and however long their texts, the graph stays within this.
constexpr std::size_t svgBytesAtMost = std::size_t{200} * 1024;

void checkSvg(std::string_view svg) {
    const bool xmlSafe = std::none_of(svg.begin(), svg.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\n';
    });
    if (svg.size() > svgBytesAtMost) {
        fail("the graph is larger than its bound");
    }
    if (!xmlSafe || !svg.starts_with("<?xml") || !svg.ends_with("</svg>\n")) {
        fail("the graph is not a whole XML document");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::Output output{.row = typvue::outputNamed("--svg"), .fd = fuzzing::outputFile()};
    fuzzing::startOutputs({&output, 1});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    const int svgFd = fuzzing::outputFile();
    fuzzing::emptyFile(svgFd);
    const fuzzing::Output graph{.row = typvue::outputNamed("--svg"), .fd = svgFd};
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&graph, 1});
    checkSvg(fuzzing::written(svgFd));
    fuzzing::resetRun(run);
    return 0;
}
