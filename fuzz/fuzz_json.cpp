// Fuzz target of typvue-stats' JSON and CSV: every input is a log, run through the program's
// pipeline into --json or --csv (its size picks which). The JSON must parse, hold only finite
// numbers and figures that agree with each other as the man page defines them, and say what
// the analysis found; the CSV must be one heading and one row of the same width per entry.
// The numbers' texts are held to the C library's, on numbers made of the input.
#include "json_parse.h"
#include "stats_input.h"

#include "writers/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using fuzzing::fail;

namespace {

using fuzzing::Json;

constexpr std::size_t entryFields = 17;

void expect(bool holds, const char* what) {
    if (!holds) {
        fail(std::string("the JSON's figures disagree: ") + what);
    }
}

std::uint64_t count(const Json& value) {
    if (!value.is_number_unsigned()) {
        fail("a count that is not a whole number in the JSON");
    }
    return value.get<std::uint64_t>();
}

double seconds(const Json& value) {
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0) {
        fail("seconds that are not a number of at least 0 in the JSON");
    }
    return value.get<double>();
}

// Whether `a` is `b` but for the rounding of a few operations on doubles of at most `scale`.
bool near(double a, double b, double scale = 0) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b), scale});
}

// Every number finite: nothing a reader of JSON could not take.
void checkNumbers(const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        fail("a number in the JSON that is not finite");
    }
    if (value.is_structured()) {
        for (const auto& item : value) {
            checkNumbers(item);
        }
    }
}

// The JSON's figures against each other, and against the analysis they come from. Read
// through non-const references: a figure that is missing reads as null and fails its check.
void checkJson(const std::string& text, const typvue::SessionAnalysis& a, std::uint32_t slices) {
    Json j = fuzzing::parsedJson(text);
    if (j.is_discarded() || !j.is_object()) {
        fail("the JSON does not parse");
    }
    checkNumbers(j);
    const std::uint64_t keystrokes = count(j["keystrokes"]);
    Json& keys = j["keys"];
    const std::uint64_t textKeys = count(keys["text"]);
    expect(keystrokes == a.keystrokes() && count(j["pauseThresholdTicks"]) == a.pauseThresholdTicks(),
           "keystrokes and threshold are not the analysis'");
    expect(textKeys + count(keys["backspace"]) + count(keys["delete"]) + count(keys["navigation"]) +
                   count(keys["other"]) ==
               keystrokes,
           "the keys' classes are not the keystrokes");
    expect(count(keys["unknown"]) <= keystrokes, "more unknown keys than keystrokes");
    std::uint64_t counted = 0;
    for (auto& key : j["keyCounts"]) {
        counted += count(key["count"]);
    }
    expect(counted == keystrokes, "the key counts are not the keystrokes");

    const std::uint64_t pauses = count(j["pauses"]["count"]);
    const std::uint64_t intervals = count(j["intervals"]["count"]);
    expect(pauses + intervals + (keystrokes > 0 ? 1 : 0) == keystrokes, "the intervals are not the keystrokes'");
    expect(count(j["bursts"]["count"]) == (keystrokes > 0 ? pauses + 1 : 0), "the bursts are not the pauses and one");
    const double typing = seconds(j["typingSeconds"]);
    const double pauseSeconds = seconds(j["pauses"]["totalSeconds"]);
    expect(near(seconds(j["activeSeconds"]), typing - pauseSeconds, typing), "active time is not typing time less pauses");

    for (const char* group : {"pauseLocations", "pausePlaces"}) {
        std::uint64_t located = 0;
        std::uint64_t locatedPauses = 0;
        double locatedSeconds = 0;
        for (auto& figures : j[group]) {
            located += count(figures["intervals"]);
            locatedPauses += count(figures["pauses"]);
            locatedSeconds += seconds(figures["pauseSeconds"]);
        }
        expect(located == intervals && locatedPauses == pauses && near(locatedSeconds, pauseSeconds),
               "the locations or places do not share out the intervals and pauses");
    }

    Json& bursts = j["productionBursts"];
    expect(count(bursts["pause"]) + count(bursts["revision"]) + count(bursts["other"]) + count(bursts["end"]) ==
               count(bursts["count"]),
           "the production bursts' ends are not the bursts");
    const std::uint64_t removed = count(j["removedCharacters"]);
    Json& revisions = j["revisions"];
    expect(count(revisions["charactersDeleted"]) == removed && count(revisions["deletions"]) <= removed &&
               count(revisions["leadingEdgeDeletions"]) <= count(revisions["deletions"]) &&
               count(revisions["charactersInserted"]) <= textKeys,
           "the revisions are not the removals and insertions");

    Json& written = j["text"];
    const std::uint64_t characters = count(written["characters"]);
    if (!written["content"].is_string()) {
        fail("the JSON's text has no content");
    }
    expect(characters == textKeys - removed &&
               fuzzing::codePoints(written["content"].get_ref<const std::string&>()) == characters &&
               count(written["wordsKept"]) <= characters && count(written["wordsTyped"]) <= textKeys,
           "the text is not what its keys made");

    std::uint64_t segmentKeys = 0;
    std::uint64_t segmentText = 0;
    for (auto& segment : j["segments"]) {
        segmentKeys += count(segment["keystrokes"]);
        segmentText += count(segment["textKeys"]);
    }
    expect(segmentKeys == keystrokes && segmentText == textKeys, "the segments are not the keystrokes");

    Json& sliced = j["slices"];
    std::uint64_t sums[4] = {};
    std::uint64_t number = 0;
    for (auto& slice : sliced) {
        expect(count(slice["slice"]) == ++number, "the slices are not numbered from 1");
        const char* names[] = {"keystrokes", "textKeys", "removedCharacters", "pauses"};
        for (std::size_t i = 0; i < 4; ++i) {
            sums[i] += count(slice[names[i]]);
        }
    }
    expect(sliced.size() == slices && sums[0] == keystrokes && sums[1] == textKeys && sums[2] == removed &&
               sums[3] == pauses && count(sliced.back()["textLength"]) == characters,
           "the slices do not share out the session");
}

// The number texts the figures are written in, against the C library's and the JSON
// library's: 17 significant digits as %.17g writes them, decimals as %.*f rounds them, counts
// as std::to_chars, JSON numbers as the library dumps them. The numbers are made of the
// input's last bytes, as a double's bits, as thousandths and as a count at a power of ten, so
// that every magnitude comes up.
void checkNumberTexts(const std::uint8_t* data, std::size_t size) {
    std::uint64_t word = 0;
    const std::size_t taken = std::min(size, sizeof word);
    if (taken > 0) {
        std::memcpy(&word, data + (size - taken), taken);
    }
    std::array<char, typvue::numberRoom> text{};
    std::array<char, 512> expected{};
    const auto check = [](std::string_view got, std::string_view want, const char* what) {
        if (got != want) {
            fail(std::string(what) + " wrote " + std::string(got) + ", not " + std::string(want));
        }
    };
    const double values[] = {std::bit_cast<double>(word), static_cast<double>(word) / 1e3,
                             static_cast<double>(word >> 40) * std::pow(10.0, -static_cast<double>(word % 24))};
    for (const double value : values) {
        check({text.data(), typvue::putJsonNumber(text.data(), value)}, Json(value).dump(), "putJsonNumber");
        if (!std::isfinite(value)) {
            continue;
        }
        (void)std::snprintf(expected.data(), expected.size(), "%.17g", value);
        check({text.data(), typvue::putRoundTrip(text.data(), value)}, expected.data(), "putRoundTrip");
        if (std::fabs(value) < 1e100) {
            const int decimals = static_cast<int>(word % 7);
            (void)std::snprintf(expected.data(), expected.size(), "%.*f", decimals, value);
            check(typvue::fixedText(value, decimals), expected.data(), "fixedText");
        }
    }
    const char* const end = std::to_chars(expected.data(), expected.data() + expected.size(), word).ptr;
    check({text.data(), typvue::putDecimal(text.data(), word)}, {expected.data(), end}, "putDecimal");
}

fuzzing::Output outputOf(bool json) {
    return {.row = typvue::outputNamed(json ? "--json" : "--csv"), .fd = fuzzing::outputFile()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::Output both[] = {outputOf(true), outputOf(false)};
    fuzzing::startOutputs(both);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    const int outFd = fuzzing::outputFile();
    fuzzing::emptyFile(outFd);
    const bool json = size / 40 % 2 == 0;
    const fuzzing::Output output = outputOf(json);
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&output, 1});
    const std::string bytes = fuzzing::written(outFd);
    if (json) {
        checkJson(bytes, run.analysis, fuzzing::slicesOf(size));
    } else {
        fuzzing::checkTable(bytes, entryFields, run.entries, "the CSV");
    }
    fuzzing::resetRun(run);
    checkNumberTexts(data, size);
    return 0;
}
