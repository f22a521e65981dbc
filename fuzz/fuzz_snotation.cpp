// Fuzz target of typvue-stats' texts: every input is a log, run through the program's
// pipeline into --snotation, --linear or --text (its size picks which). The S-notation must be
// the final text with its revisions in place, where no key typed its markup; the text must be
// the text model's; the linear form, as every output, UTF-8.
#include "stats_input.h"

#include "snotation_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzing::fail;

namespace {

// Whether any keystroke typed one of S-notation's own characters.
bool typesMarkup(const typvue::SessionAnalysis& a) {
    const auto words = a.wordsTyped();
    return std::any_of(words.begin(), words.end(), [](std::uint16_t word) {
        const typvue::KeyAction action = typvue::keyAction(word);
        return action.keyClass == typvue::KeyClass::text &&
               std::string_view("[]{}|").find(action.character) != std::string_view::npos;
    });
}

constexpr std::string_view flags[] = {"--snotation", "--linear", "--text"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    for (const std::string_view flag : flags) {
        const fuzzing::Output output{.row = typvue::outputNamed(flag), .fd = fuzzing::outputFile()};
        fuzzing::startOutputs({&output, 1});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    const int outFd = fuzzing::outputFile();
    fuzzing::emptyFile(outFd);
    const std::string_view flag = flags[size / 40 % std::size(flags)];
    const fuzzing::Output output{.row = typvue::outputNamed(flag), .fd = outFd};
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&output, 1});
    const std::string bytes = fuzzing::written(outFd);
    const typvue::SessionAnalysis& a = run.analysis;
    if (flag == "--snotation" && !typesMarkup(a)) {
        const typvue::RevisionCounts& r = a.revisions();
        const std::string fault =
            support::snotationFault(bytes, typvue::textUtf8(a.text(), a.characters()), r.deletions + r.insertions);
        if (!fault.empty()) {
            fail("the S-notation is not the text with its revisions: " + fault);
        }
    } else if (flag == "--text" && bytes != typvue::textUtf8(a.text(), a.characters())) {
        fail("the text written is not the text model's");
    }
    fuzzing::resetRun(run);
    return 0;
}
