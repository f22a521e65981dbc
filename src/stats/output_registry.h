// typvue-stats' outputs, one row each: the command line, the help, the study and the fuzzer
// all read them here. A new output is a row and its sink.
#pragma once

#include "stats/output_sinks.h"
#include "writers/output_buffer.h"
#include "writers/study_writers.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

// Outputs of one group exclude each other, as the group's sentence says.
enum class OutputGroup : std::uint8_t { formats, files };

// The sentence that says what excludes what in `group`, from its rows: for the help and for
// the usage error of two outputs that cannot go together.
std::string groupSentence(OutputGroup group);

// What a study writes before its logs' output and after it.
struct StudyFrame {
    void (*begin)(OutputBuffer& out, const SinkSetting& setting) = nullptr;
    void (*end)(OutputBuffer& out, const std::vector<StudySummaryRow>& rows) = nullptr;
    bool summarises = false; // each log makes a row of the study's summary
};

struct OutputRow {
    std::string_view flag;     // empty: the output written when no output of its group is given
    std::string_view argument; // what the option takes, empty for a flag
    std::string_view help;
    OutputGroup group;
    bool takesStudy;   // it can be written for many logs
    bool toFile;       // it writes the FILE it is given, and standard output only for -
    MakeSink make;     // for one log
    MakeSink makeForStudy; // for each log of a study, when it takes one
    StudyFrame study;
    bool oneThreshold = false; // written at one pause threshold only: several are a usage error
};

// In the order the help lists them; the summary first, as the formats' default.
std::span<const OutputRow> outputRows();
const OutputRow& summaryOutput();
// The row of `flag`, e.g. "--json".
const OutputRow* outputNamed(std::string_view flag);
// Whether `a` and `b`, both given, cannot go together. An output that only a study writes
// (its `make` is null) excludes the file outputs, which take one log.
bool outputsExclude(const OutputRow& a, const OutputRow& b);

// The options as a command line names them besides the outputs, for the help.
enum class OptionGroup : std::uint8_t { analysis, study, other };
struct OptionRow {
    std::string_view names;    // "-j, --jobs"
    std::string_view argument; // "N", or empty
    std::string_view help;
    OptionGroup group;
};
std::span<const OptionRow> optionRows();

// --help: one line an option, grouped, the outputs from the registry.
std::string helpText();

} // namespace typvue
