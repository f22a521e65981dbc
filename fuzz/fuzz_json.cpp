// Fuzz target of typvue-stats' JSON and CSV: every input is a log, run through the program's
// pipeline into --json or --csv (its size picks which). The JSON must parse, hold only finite
// numbers and figures that agree with each other as the man page defines them, and say what
// the analysis found; the CSV must be one heading and one row of the same width per entry.
#include "json_parse.h"
#include "stats_input.h"

#include <cmath>
#include <cstdint>
#include <string>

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
    return 0;
}
