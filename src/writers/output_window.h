// The reorder window of a study: logs are analysed side by side and finish in any order, but
// their output is written in the order the logs were named. A log that is not yet the next to
// write holds its output here, up to a bound in bytes shared by all; when that is full its
// worker waits until its log is the next. The next log (the head) always goes on, its bytes
// drained by the one writer, so the window never stops the run, and a slow log holds back
// the output, never more memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

struct HeldOutput {
    std::vector<std::string> chunks; // in the order they were written
    std::size_t bytes = 0;
    bool complete = false; // the log's worker has written all it will
};

// A worker waiting for room or for its turn, on its own condition: a change wakes only the
// workers it lets go on, never the whole pool.
struct WaitingWorker {
    std::size_t log = 0;
    std::size_t bytes = 0; // what it would add
    bool woken = false;
    std::condition_variable go;
};

struct OutputWindow {
    std::mutex lock;
    std::vector<WaitingWorker*> waiting; // in log order
    std::condition_variable ready; // the writer waits here for the head's output
    std::vector<HeldOutput> logs;  // one a log, in output order
    std::size_t head = 0;          // the log whose output is written now
    std::size_t held = 0;          // bytes held for the logs after the head
    std::size_t limit = 0;         // the bound of `held`
    std::size_t headLimit = 0;     // the head's bytes waiting for the writer
    bool closed = false;           // the output failed: what is passed on is dropped
};

// A window for `logs` logs holding at most `limit` bytes for the logs after the head.
void openWindow(OutputWindow& window, std::size_t logs, std::size_t limit);

// Adds bytes to log `log`'s output, waiting while there is no room. False once the window is
// closed: the output failed, so the caller may stop.
bool passOn(OutputWindow& window, std::size_t log, std::string_view bytes);
// Log `log` has written all it will.
void completeLog(OutputWindow& window, std::size_t log);
bool isClosed(OutputWindow& window);

// What the writer takes from the head: its output so far, and whether that was its last, in
// which case the head has moved to the next log.
struct HeadOutput {
    std::size_t log = 0;
    std::vector<std::string> chunks;
    bool ended = false;
};
// Waits up to `patience` for the head to have output or to end. When every log has ended,
// returns at once with `log` the number of logs.
HeadOutput takeHead(OutputWindow& window, std::chrono::milliseconds patience);
// Drops all output from now on and wakes every worker.
void closeWindow(OutputWindow& window);

} // namespace typvue
