// The report holds nothing that grows with the log: not one allocation is made for a header,
// a keystroke or a comment. Every operator new of this test binary is counted.
#include "log/log_reader.h"
#include "log_bytes.h"
#include "platform/platform_io.h"
#include "report/entry_listing.h"
#include "report/header_section.h"
#include "stats_in_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#ifndef TYPVUE_SANITIZED
namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

namespace {

using namespace typvue;
using namespace support;

TEST(Memory, TheReportAllocatesNothingPerEntry) {
#ifdef TYPVUE_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator is not replaced; counted without them";
#else
    const std::string logPath = writeTempFile(typingLog(20000)); // keystrokes and comments
    const int outFd = scratchFile();
    auto reader = std::make_unique<LogReader>(LogReader{.fd = openLogFile(logPath.c_str()).fd});
    Console console{.outFd = outFd, .errFd = -1};
    const long before = allocations;
    writeHeaderSection(*reader, console);
    writeEntryListing(*reader, console);
    const long made = allocations - before;
    closeLogFile(reader->fd);
    closeFile(outFd);
    std::remove(logPath.c_str());
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(console.outFailed);
#endif
}

// The page lists the first comments only, and the replay names each by two numbers: a log of
// ten times the comments costs some more buffer growth, never objects for each.
TEST(Memory, ThePageAllocatesNothingPerComment) {
#ifdef TYPVUE_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator is not replaced; counted without them";
#else
    const auto madeFor = [](int comments) {
        std::string log = logHeader(1, 2, 1990, 1000, "notes");
        for (int i = 0; i < comments; ++i) {
            log += commentEntry(1000, "c");
        }
        log += keystrokeEntry(1003, 0x1E61);
        const long before = allocations;
        const support::InProcessRun run = support::runStatsOn(log, {"--html", "-"});
        EXPECT_EQ(run.status, ExitStatus::done);
        return allocations - before;
    };
    const long few = madeFor(2000);
    const long many = madeFor(20000);
    EXPECT_LT(many - few, 100) << few << " allocations for 2,000 comments, " << many << " for 20,000";
#endif
}

} // namespace
