// A study inside the test process: the reorder window that puts the logs' output in order and
// bounds what it holds, and whole runs of many logs with one worker and with many, which
// ThreadSanitizer watches in the tsan build.
#include "log_bytes.h"
#include "stats_in_process.h"
#include "temp_files.h"
#include "stats/output_registry.h"
#include "stats/study_run.h"
#include "writers/output_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace typvue;

// The writer's side: everything the window hands over, in the order handed over.
std::string drain(OutputWindow& window) {
    std::string written;
    for (;;) {
        const HeadOutput taken = takeHead(window, 10ms);
        if (taken.log == window.logs.size()) {
            return written;
        }
        for (const std::string& chunk : taken.chunks) {
            written += chunk;
        }
    }
}

std::size_t heldNow(OutputWindow& window) {
    const std::lock_guard<std::mutex> guard(window.lock);
    return window.held;
}

TEST(OutputWindow, WritesInLogOrderWhateverOrderTheLogsFinish) {
    OutputWindow window;
    openWindow(window, 4, 1 << 20);
    std::thread writer;
    std::string written;
    writer = std::thread([&] { written = drain(window); });
    // The last log first, each in several pieces.
    for (std::size_t log = 4; log-- > 0;) {
        for (int piece = 0; piece < 3; ++piece) {
            ASSERT_TRUE(passOn(window, log, std::string(1000, static_cast<char>('a' + log))));
        }
        completeLog(window, log);
    }
    writer.join();
    EXPECT_EQ(written, std::string(3000, 'a') + std::string(3000, 'b') + std::string(3000, 'c') +
                           std::string(3000, 'd'));
}

// While the first log is slow, a later one fills the window and then waits: the memory held
// stays within the bound, and once the first log ends, everything is written in order.
TEST(OutputWindow, ASlowHeadHoldsBackTheOutputNeverTheMemory) {
    constexpr std::size_t limit = std::size_t{256} * 1024;
    constexpr std::size_t chunk = std::size_t{64} * 1024;
    constexpr int chunks = 40; // ten times the bound
    OutputWindow window;
    openWindow(window, 2, limit);
    std::string written;
    std::thread writer([&] { written = drain(window); });
    std::atomic<int> passed{0};
    std::thread later([&] {
        for (int i = 0; i < chunks; ++i) {
            EXPECT_TRUE(passOn(window, 1, std::string(chunk, 'L')));
            ++passed;
        }
        completeLog(window, 1);
    });
    std::size_t mostHeld = 0;
    for (int look = 0; look < 50; ++look) {
        mostHeld = std::max(mostHeld, heldNow(window));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_LE(mostHeld, limit);
    EXPECT_LE(passed.load(), static_cast<int>(limit / chunk)) << "the later log waits for its turn";
    EXPECT_TRUE(passOn(window, 0, "first"));
    completeLog(window, 0);
    later.join();
    writer.join();
    EXPECT_EQ(passed.load(), chunks);
    EXPECT_EQ(written, "first" + std::string(chunk * chunks, 'L'));
}

// Three logs and a small bound: log 1 fills the window while log 0, the head, is slow. At each
// head move, `held` is what the logs behind the head hold, and log 2, which waited for room,
// passes its bytes once log 1 is the head.
TEST(OutputWindow, HeldBytesFallAsTheHeadMovesAndLetTheLogsBehindGoOn) {
    constexpr std::size_t limit = 1000;
    OutputWindow window;
    openWindow(window, 3, limit);
    const auto heldBehindTheHead = [&] {
        const std::lock_guard<std::mutex> guard(window.lock);
        std::size_t bytes = 0;
        for (std::size_t log = window.head + 1; log < window.logs.size(); ++log) {
            bytes += window.logs[log].bytes;
        }
        return std::pair{window.held, bytes};
    };
    ASSERT_TRUE(passOn(window, 1, std::string(limit, 'b'))); // the window is full
    EXPECT_EQ(heldNow(window), limit);
    std::atomic<bool> passed{false};
    std::thread third([&] {
        EXPECT_TRUE(passOn(window, 2, std::string(400, 'c')));
        passed = true;
        completeLog(window, 2);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(passed.load()) << "log 2 waits: the window holds its bound";
    // The slow head ends; the writer takes it, and the head moves to log 1.
    ASSERT_TRUE(passOn(window, 0, "a"));
    completeLog(window, 0);
    HeadOutput taken = takeHead(window, 1s);
    EXPECT_EQ(taken.log, 0u);
    EXPECT_TRUE(taken.ended);
    {
        const auto [held, behind] = heldBehindTheHead();
        EXPECT_EQ(held, behind) << "after the head moved to log 1";
    }
    // Log 1's bytes are the writer's now: log 2 has room, without the writer taking anything.
    for (int look = 0; look < 200 && !passed.load(); ++look) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(passed.load()) << "log 2 still waits though the window has room";
    if (!passed.load()) {
        closeWindow(window); // lets the thread go, so that the test ends
    }
    third.join();
    {
        const auto [held, behind] = heldBehindTheHead();
        EXPECT_EQ(held, behind);
    }
    completeLog(window, 1);
    std::string written;
    for (;;) {
        taken = takeHead(window, 1s);
        if (taken.log == window.logs.size()) {
            break;
        }
        for (const std::string& chunk : taken.chunks) {
            written += chunk;
        }
        const auto [held, behind] = heldBehindTheHead();
        EXPECT_EQ(held, behind) << "after taking from log " << taken.log;
    }
    EXPECT_EQ(written, std::string(limit, 'b') + std::string(400, 'c'));
}

TEST(OutputWindow, AClosedWindowReleasesAWaitingWorker) {
    OutputWindow window;
    openWindow(window, 2, 1024);
    std::atomic<bool> refused{false};
    std::thread later([&] {
        // The window's bound, then one byte more than it holds: the worker waits.
        EXPECT_TRUE(passOn(window, 1, std::string(1024, 'x')));
        refused = !passOn(window, 1, "y");
        completeLog(window, 1);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(refused.load());
    closeWindow(window);
    later.join();
    EXPECT_TRUE(refused.load());
    EXPECT_FALSE(passOn(window, 0, "z"));
}

// Logs of very different sizes, so that they finish out of order among many workers.
TEST(Study, ManyWorkersWriteWhatOneWrites) {
    const support::ScratchDir dir;
    std::filesystem::create_directories(dir.path + "/s/deeper");
    for (int i = 0; i < 24; ++i) {
        const std::size_t entries = i % 5 == 0 ? 20000 : static_cast<std::size_t>(5 + i * 3);
        dir.file((i % 2 == 0 ? "s/" : "s/deeper/") + std::to_string(100 + i) + ".log",
                 support::typingLog(entries));
    }
    dir.file("s/missing-header.log", "\x07");
    const std::string study = dir.path + "/s";
    const std::vector<std::vector<std::string>> formats = {
        {}, {"--json"}, {"--sessions"}, {"--csv"}, {"--table", "bursts"}, {"--table", "revisions"}};
    for (const auto& format : formats) {
        std::vector<std::string> args = format;
        args.insert(args.end(), {"-j", "1", study});
        const support::InProcessRun one = support::runStatsWith(args);
        EXPECT_EQ(one.status, ExitStatus::done) << one.err;
        EXPECT_FALSE(one.out.empty());
        for (const char* jobs : {"3", "16"}) {
            args[args.size() - 2] = jobs;
            const support::InProcessRun many = support::runStatsWith(args);
            const std::string what = (format.empty() ? "the summary" : format.back()) + " -j " + jobs;
            EXPECT_EQ(many.status, one.status) << what;
            EXPECT_EQ(many.err, one.err) << what;
            EXPECT_TRUE(many.out == one.out) << what << ": the output differs";
        }
    }
}

// A failure inside one log's analysis stays in that log: its error line, status 1, and every
// other log's row, in order, for one worker and for many.
TEST(Study, AFailureInOneLogIsThatLogsErrorLine) {
    const support::ScratchDir dir;
    for (std::size_t i = 0; i < 6; ++i) {
        dir.file("s/" + std::to_string(i) + ".log", support::typingLog(50 + i));
    }
    const int outFd = support::scratchFile();
    const int errFd = support::scratchFile();
    for (const unsigned jobs : {1u, 4u}) {
        StudyOptions options{.output = outputNamed("--sessions"),
                             .pauseSeconds = 2,
                             .slices = 10,
                             .jobs = jobs,
                             .progress = false,
                             .arguments = {dir.path + "/s"}};
        options.beforeEachLog = [](std::size_t log) {
            if (log == 2) {
                throw std::runtime_error("an injected failure");
            }
        };
        support::resetFile(outFd);
        support::resetFile(errFd);
        const ExitStatus status = runStudy(options, outFd, errFd);
        EXPECT_EQ(status, ExitStatus::failed) << jobs;
        EXPECT_EQ(support::contentsOf(errFd),
                  "typvue-stats: '" + dir.path + "/s/2.log' could not be analysed: an injected failure\n")
            << jobs;
        std::vector<std::string> files;
        const std::string out = support::contentsOf(outFd);
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            files.push_back(line.substr(0, line.find(',')));
            at = end == std::string::npos ? out.size() : end + 1;
        }
        std::vector<std::string> expected = {"file"};
        for (const int i : {0, 1, 3, 4, 5}) {
            expected.push_back(dir.path + "/s/" + std::to_string(i) + ".log");
        }
        EXPECT_EQ(files, expected) << jobs;
    }
    support::closeFile(outFd);
    support::closeFile(errFd);
}

} // namespace
