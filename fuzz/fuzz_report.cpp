// Fuzz target of typvue's report and the log reader: every input is a log, reported through
// the program's own header section and entry listing, and the report must fit the log. Read
// in blocks, as typvue-stats reads it, the log must give exactly the entries its bytes hold.
#include "fuzz_common.h"

#include "expected_report.h"
#include "log/log_reader.h"
#include "platform/platform_io.h"
#include "report/console.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "report/run_frame.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <sys/socket.h>

using fuzzing::fail;

namespace {

// The log read in blocks, as typvue-stats reads it, against the test side's own decoding of the
// bytes: header, every entry and every text, and the whole input taken.
void compareBlockReading(int fd, std::string_view log) {
    static typvue::LogReader reader;
    static std::array<char, 4096> block;
    // Block sizes from 1 byte up meet the fields at ever other places, in at most a few dozen
    // reads a log: a system call per byte would make the target slow, not thorough.
    const std::size_t blockSize = std::min(block.size(), log.size() / 32 + 1 + log.size() % 97);
    lseek(fd, 0, SEEK_SET);
    reader = typvue::LogReader{.fd = fd, .block = std::span<char>(block).first(blockSize)};
    const support::DecodedLog expected = support::decodeLog(log);
    typvue::LogHeader header;
    typvue::readHeader(reader, header);
    if (header.day != expected.day || header.month != expected.month || header.year != expected.year ||
        header.startTicks != expected.startTicks || header.creatorText != expected.creator) {
        fail("the header read in blocks is not what the log holds");
    }
    typvue::LogEntry entry;
    std::size_t entries = 0;
    while (typvue::readEntry(reader, entry) > 0) {
        if (entries == expected.entries.size()) {
            fail("the block reader finds more entries than the log holds");
        }
        const support::DecodedEntry& want = expected.entries[entries++];
        if (entry.tickCount != want.tickCount || typvue::isComment(entry) != want.comment ||
            entry.record.keyWord != want.keyWord || entry.commentText != want.text) {
            fail("an entry read in blocks is not what the log holds");
        }
    }
    if (entries != expected.entries.size() || reader.bytesConsumed != log.size() || reader.failed) {
        fail("the block reader did not take the whole log");
    }
}

} // namespace

// The run frame's own paths, once, so every fuzzing run also covers them: no argument, a log
// that cannot be opened, a directory, a log reported to a console whose writes fail, to the
// log itself and to a pipe without a reader, and a log whose read fails.
extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::InitialLog initial = fuzzing::initialLog();
    const int logFd = initial.fd;
    const std::string& logPath = initial.path;
    const char* usage[] = {"typvue"};
    const char* missing[] = {"typvue", "/nonexistent/typvue-fuzz.log", "ignored"};
    const char* directory[] = {"typvue", "/"};
    const char* readable[] = {"typvue", logPath.c_str()};
    typvue::Console failing{.outFd = -1, .errFd = -1};
    typvue::runReport(1, usage, failing);
    typvue::runReport(3, missing, failing);
    typvue::runReport(2, directory, failing);
    if (typvue::runReport(2, readable, failing) != typvue::ExitStatus::failed) {
        fail("a report into a failing console did not fail");
    }
    typvue::Console intoItself{.outFd = logFd, .errFd = -1};
    if (typvue::runReport(2, readable, intoItself) != typvue::ExitStatus::failed) {
        fail("a report into its own log did not fail");
    }
    // SIGPIPE stays ignored in this process, so a dead pipe answers with an error.
    (void)signal(SIGPIPE, SIG_IGN);
    typvue::setUpConsole();
    int deadPipe[2];
    if (pipe(deadPipe) != 0) {
        fail("no pipe");
    }
    close(deadPipe[0]);
    typvue::Console closed{.outFd = deadPipe[1], .errFd = -1};
    if (typvue::runReport(2, readable, closed) != typvue::ExitStatus::failed || !closed.outClosed) {
        fail("a report into a pipe without a reader did not stop");
    }
    close(deadPipe[1]);
    // An empty socket whose peer left bytes unread fails its first read (connection reset); a
    // non-blocking pipe would only be waited on.
    int emptyPipe[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, emptyPipe) != 0 || write(emptyPipe[0], "x", 1) != 1) {
        fail("no socket");
    }
    close(emptyPipe[1]);
    static typvue::LogReader unreadable;
    unreadable.fd = emptyPipe[0];
    typvue::Console quiet{.outFd = -1, .errFd = -1};
    typvue::writeHeaderSection(unreadable, quiet);
    typvue::writeEntryListing(unreadable, quiet);
    if (!unreadable.failed || unreadable.bytesConsumed != 0) {
        fail("a failed read was not noticed");
    }
    close(emptyPipe[0]);
    close(logFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    static const int logFd = fuzzing::memoryFile("log");
    static const int reportFd = fuzzing::memoryFile("report");
    fuzzing::fillFile(logFd, data, size);
    fuzzing::emptyFile(reportFd);

    static typvue::LogReader reader;
    reader = typvue::LogReader{.fd = logFd};
    typvue::Console console{.outFd = reportFd, .errFd = -1};
    typvue::writeHeaderSection(reader, console);
    typvue::writeEntryListing(reader, console);
    if (reader.bytesConsumed != size || reader.failed || console.outFailed) {
        fail("the report consumed " + std::to_string(reader.bytesConsumed) + " of " +
             std::to_string(size) + " bytes" + (console.outFailed ? ", and its output failed" : ""));
    }
    fuzzing::MappedFile report = fuzzing::mapFile(reportFd);
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    const std::string problem = support::checkBody(log, report.bytes);
    fuzzing::unmapFile(report);
    if (!problem.empty()) {
        fail("report does not fit the log: " + problem);
    }
    compareBlockReading(logFd, log);
    return 0;
}
