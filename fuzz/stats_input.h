// What the typvue-stats fuzz targets share: an input run as typvue-stats runs a log, through the
// program's one pipeline into the outputs a target picks from the registry, and what holds of
// any output's bytes. Each target picks its sinks and checks what its outputs promise.
#pragma once

#include "fuzz_common.h"

#include "log/log_reader.h"
#include "session/session_analysis.h"
#include "stats/output_registry.h"
#include "stats/stats_pipeline.h"
#include "writers/output_buffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzing {

// One output of a run: a registry row (with its table for --table), written into `fd`.
struct Output {
    const typvue::OutputRow* row = nullptr;
    int fd = -1;
    typvue::TableKind table = typvue::TableKind::entries;
};

// All one input's state, kept from input to input: allocating the analysis' tables anew for
// every input, as a run does once, costs more under the sanitizers than the work on the
// entries, for each large allocation is mapped and faulted in afresh.
struct StatsRun {
    typvue::SessionAnalysis analysis;
    typvue::OutputBuffer output;
    std::uint64_t entries = 0;
    bool readFailed = false;
    bool outputFailed = false;
};

inline StatsRun& theRun() {
    static const auto run = std::make_unique<StatsRun>();
    return *run;
}

// Once an input is done, the analysis is run again on a log of a header alone: what the input
// allocated is freed within its own execution, and the same few blocks are allocated in place
// of it every time. The fuzzer runs an input that allocates more blocks than it frees once
// more to look for a leak; an analysis that kept its blocks until the next input started
// would make every other input look so.
inline void resetRun(StatsRun& run) {
    static const int emptyFd = [] {
        const InitialLog initial = initialLog();
        return initial.fd;
    }();
    static std::array<char, 64> block;
    static typvue::LogReader reader;
    lseek(emptyFd, 0, SEEK_SET);
    reader = typvue::LogReader{.fd = emptyFd, .block = block};
    (void)typvue::runPipeline(reader, {}, {}, run.analysis);
    run.output = typvue::OutputBuffer{};
    run.entries = 0;
    run.readFailed = false;
    run.outputFailed = false;
}

// The pause threshold an input of `size` bytes is analysed at: 0.1 to 4 seconds, so that the
// same bytes meet pauses at many places.
inline double thresholdOf(std::size_t size) { return 0.1 + static_cast<double>(size % 40) / 10.0; }
inline std::uint32_t slicesOf(std::size_t size) { return static_cast<std::uint32_t>(1 + size % 13); }

// The input as typvue-stats reads a log: the reader's blocks, the analysis and the sinks the
// registry makes for `outputs`, each as for "-" (a format into the shared buffer on its
// descriptor, a file output into its own). Slices always, for the checks of the measures.
inline StatsRun& runInput(const std::uint8_t* data, std::size_t size, std::span<const Output> outputs) {
    static const int logFd = memoryFile("log");
    static std::array<char, 65536> block;
    static typvue::LogReader reader;
    fillFile(logFd, data, size);
    StatsRun& run = theRun();
    reader = typvue::LogReader{.fd = logFd, .block = block};
    const std::uint32_t slices = slicesOf(size);
    run.output.fd = -1;
    std::vector<std::unique_ptr<typvue::OutputSink>> made;
    made.reserve(outputs.size());
    for (const Output& output : outputs) {
        typvue::SinkSetting setting{.out = &run.output, .errFd = -1, .path = "-", .table = output.table, .slices = slices};
        if (output.row->toFile) {
            setting.outFd = output.fd;
        } else {
            run.output.fd = output.fd;
        }
        made.push_back(output.row->make(setting));
    }
    std::vector<typvue::OutputSink*> sinks;
    sinks.reserve(made.size());
    for (const auto& sink : made) {
        sinks.push_back(sink.get());
    }
    const typvue::AnalysisOptions options{.pauseThresholdSeconds = thresholdOf(size), .slices = slices};
    const typvue::PipelineRun piped = typvue::runPipeline(reader, options, sinks, run.analysis);
    typvue::flush(run.output);
    run.entries = piped.entries;
    run.readFailed = !piped.started || piped.slicesLost || reader.failed || reader.bytesConsumed != size;
    run.outputFailed = piped.outputFailed || std::any_of(sinks.begin(), sinks.end(), [](const typvue::OutputSink* sink) {
                           return sink->failed();
                       });
    if (run.readFailed) {
        fail("typvue-stats did not read the whole log");
    }
    if (run.outputFailed) {
        fail("an output could not be written");
    }
    return run;
}

// A log of 1.1 million keystrokes in a memory file, with a path that opens it: more than the
// slices' record keeps in memory, the page replays and the page shows of the text and its
// S-notation. For the targets' runs at start.
inline InitialLog vastLog() {
    const InitialLog initial = initialLog();
    std::string log(initial.bytes);
    close(initial.fd);
    log.reserve(log.size() + std::size_t{1'100'000} * 14);
    for (std::uint32_t i = 0; i < 1'100'000; ++i) {
        // Typing "a", a Backspace every ninth key, a pause every thousand keys, past midnight.
        const std::uint32_t ticks = (1000000 + 2 * i + (i / 1000) * 90) % 1573040;
        const char word = i % 9 == 8 ? '\x08' : 'a';
        const char scan = i % 9 == 8 ? '\x0E' : '\x1E';
        const char entry[14] = {static_cast<char>(ticks & 0xFF), static_cast<char>(ticks >> 8 & 0xFF),
                                static_cast<char>(ticks >> 16 & 0xFF), 0, 0, 0, 0, 0, word, scan, 0, 0, 0, 0};
        log.append(entry, sizeof entry);
    }
    const int fd = memoryFile("vast-log");
    fillFile(fd, reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
    return {fd, "/proc/self/fd/" + std::to_string(fd), {}};
}

// The memory file a target's outputs are written into, emptied for each input.
inline int outputFile() {
    static const int fd = memoryFile("output");
    return fd;
}

// Runs a log of a keystroke and a comment through each of `outputs` once, at the target's
// start: what a writer builds on its first use for the whole run (its tables of cells, say) is
// built there, and not taken for an input's allocation.
inline void startOutputs(std::span<const Output> outputs) {
    const InitialLog initial = initialLog();
    std::string log(initial.bytes);
    log.append("\x41\x42\x0F\x00\x00\x00\x00\x00\x61\x1E\x00\x00\x00\x00", 14); // typing a
    log.append("\x42\x42\x0F\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00c", 15); // a comment "c"
    for (const Output& output : outputs) {
        emptyFile(output.fd);
        StatsRun& run = runInput(reinterpret_cast<const std::uint8_t*>(log.data()), log.size(), {&output, 1});
        resetRun(run);
    }
    close(initial.fd);
}

// The bytes an output wrote into `fd`, copied out: a memory file's mapping would outlive no
// later write.
inline std::string written(int fd) {
    MappedFile mapped = mapFile(fd);
    std::string bytes(mapped.bytes);
    unmapFile(mapped);
    if (!isUtf8(bytes)) {
        fail("an output is not UTF-8");
    }
    return bytes;
}

// A CSV table: its fields as written (quotes kept), row after row, `width` a row.
struct CsvTable {
    std::vector<std::string_view> fields;
    std::size_t width = 0;
    [[nodiscard]] std::size_t rows() const { return width == 0 ? 0 : fields.size() / width; }
    [[nodiscard]] std::string_view at(std::size_t row, std::size_t column) const { return fields[row * width + column]; }
};

// `csv` cut into fields: rows of `width` fields, each ended by CR LF outside quotes, the
// heading first and `rows` rows after it, the last one ending the text. The fields are views
// into `csv`, held in one vector: a string a field would cost more than the table's writing.
inline CsvTable checkTable(std::string_view csv, std::size_t width, std::uint64_t rows, std::string_view what) {
    std::vector<std::string_view> fields;
    fields.reserve(csv.size() / 4);
    const auto wrong = [&](const char* how) { fail(std::string(what) + ": " + how); };
    bool quoted = false;
    std::size_t start = 0;
    std::size_t inRow = 0;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') {
            quoted = !quoted; // a doubled quote inside quotes turns it off and on again
        } else if (!quoted && (c == ',' || (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n'))) {
            fields.push_back(csv.substr(start, i - start));
            ++inRow;
            if (c == '\r') {
                if (inRow != width) {
                    wrong("a row has the wrong number of fields");
                }
                inRow = 0;
                ++i;
            }
            start = i + 1;
        }
    }
    if (quoted || start != csv.size()) {
        wrong("the text does not end in a whole row");
    }
    CsvTable table{.fields = std::move(fields), .width = width};
    if (table.rows() != rows + 1) {
        wrong("not one heading and a row for each of its items");
    }
    return table;
}

inline std::uint64_t number(std::string_view field) {
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            fail("a count that is not a whole number: " + std::string(field));
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

inline std::size_t codePoints(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace fuzzing
