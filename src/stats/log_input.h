// A log opened for the pipeline: the reader of its format, chosen by the command line or by
// the log's name and first bytes, and what the run says about its reading once it is read.
#pragma once

#include "stats/stats_pipeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace typvue {

enum class LogFormat : std::uint8_t { typtra, idfx };

// "typtra" or "idfx", as --format names them.
std::optional<LogFormat> logFormatNamed(std::string_view name);

struct LogInput {
    std::unique_ptr<LogReader> typtra;
    std::unique_ptr<IdfxEntries> idfx;
};

// Starts the reader of `fd` in `block`: of `format` when given, else IDFX when the name or the
// first bytes say so (read into the block and handed to the reader), else Typtra.
void startInput(LogInput& input, int fd, std::span<char> block, std::optional<LogFormat> format,
                std::string_view name);
EntrySource entrySource(const LogInput& input);
// Whether the reading ended in an error: the figures cover the log up to there.
bool inputFailed(const LogInput& input);
std::uint64_t inputBytesRead(const LogInput& input);
// What is said on standard error once the log is read: the stray bytes skipped, and why the
// reading ended early. Empty for none.
std::string inputMessages(const LogInput& input, const std::string& path);

} // namespace typvue
