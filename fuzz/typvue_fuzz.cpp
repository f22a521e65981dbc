// libFuzzer harness: every input is a log, reported through the program's own reader, header
// section and entry listing. Input and report live in memory files, so the reader and the
// console work on real descriptors exactly as in a run.
#include "log/log_reader.h"
#include "report/console.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "report/run_frame.h"
#include "report_shape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

void rewind(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
}

} // namespace

// The run frame's own paths, once, so every fuzzing run also covers them: no argument, a log
// that cannot be opened, a directory, and a log reported to a console whose writes fail.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int logFd = memoryFile("initial-log");
    constexpr std::string_view log("\x07\x00\x03\x00\xCB\x07\x00\x00\x40\x42\x0F\x00\x00\x00", 14);
    if (write(logFd, log.data(), log.size()) != static_cast<ssize_t>(log.size())) {
        std::abort();
    }
    const std::string logPath = "/proc/self/fd/" + std::to_string(logFd);
    const char* usage[] = {"typvue"};
    const char* missing[] = {"typvue", "/nonexistent/typvue-fuzz.log", "ignored"};
    const char* directory[] = {"typvue", "/"};
    const char* readable[] = {"typvue", logPath.c_str()};
    typvue::Console failing{-1, -1, false};
    typvue::runReport(1, usage, failing);
    typvue::runReport(3, missing, failing);
    typvue::runReport(2, directory, failing);
    if (typvue::runReport(2, readable, failing) != typvue::exitFailed) {
        std::abort();
    }
    close(logFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int logFd = memoryFile("log");
    static const int reportFd = memoryFile("report");
    rewind(logFd);
    rewind(reportFd);
    if (size > 0 && write(logFd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    lseek(logFd, 0, SEEK_SET);

    typvue::LogReader reader{logFd, 0};
    typvue::Console console{reportFd, -1, false};
    typvue::writeHeaderSection(reader, console);
    typvue::writeEntryListing(reader, console);
    if (reader.bytesConsumed > size || console.outFailed) {
        std::fprintf(stderr, "consumed %llu of %zu bytes, output failed: %d\n",
                     static_cast<unsigned long long>(reader.bytesConsumed), size,
                     console.outFailed);
        std::abort();
    }

    // Map the report rather than copy it: the fuzzer's malloc limit covers this process.
    const off_t reportSize = lseek(reportFd, 0, SEEK_END);
    void* report =
        mmap(nullptr, static_cast<std::size_t>(reportSize), PROT_READ, MAP_PRIVATE, reportFd, 0);
    if (report == MAP_FAILED) {
        std::abort();
    }
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    const std::string problem =
        report_shape::checkBody(log, std::string_view(static_cast<const char*>(report),
                                                      static_cast<std::size_t>(reportSize)));
    munmap(report, static_cast<std::size_t>(reportSize));
    if (!problem.empty()) {
        std::fprintf(stderr, "report does not fit the log: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
