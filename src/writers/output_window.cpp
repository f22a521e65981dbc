#include "writers/output_window.h"

#include <algorithm>
#include <utility>

namespace typvue {

void openWindow(OutputWindow& window, std::size_t logs, std::size_t limit) {
    window.logs.assign(logs, HeldOutput{});
    window.waiting.clear();
    window.head = 0;
    window.held = 0;
    window.limit = limit;
    // The head's worker is a chunk or two ahead of the writer, never more.
    window.headLimit = limit / 4;
    window.closed = false;
}

namespace {

// The head waits only for the writer; a log after it for room, or until it is the head.
bool mayGoOn(const OutputWindow& window, std::size_t log, std::size_t bytes, std::size_t held) {
    return window.closed || (log == window.head ? window.logs[log].bytes < window.headLimit
                                                : held + bytes <= window.limit);
}

// Wakes the waiting workers that can go on now, nearest the head first, as many as the room
// takes: each is counted in as if it had already added its bytes.
void wakeThoseThatCanGoOn(OutputWindow& window) {
    std::size_t held = window.held;
    auto kept = window.waiting.begin();
    for (WaitingWorker* worker : window.waiting) {
        if (mayGoOn(window, worker->log, worker->bytes, held)) {
            if (worker->log != window.head) {
                held += worker->bytes;
            }
            worker->woken = true;
            worker->go.notify_one();
        } else {
            *kept++ = worker;
        }
    }
    window.waiting.erase(kept, window.waiting.end());
}

} // namespace

bool passOn(OutputWindow& window, std::size_t log, std::string_view bytes) {
    std::unique_lock<std::mutex> guard(window.lock);
    HeldOutput& output = window.logs[log];
    while (!mayGoOn(window, log, bytes.size(), window.held)) {
        WaitingWorker me{.log = log, .bytes = bytes.size()};
        window.waiting.insert(std::upper_bound(window.waiting.begin(), window.waiting.end(), log,
                                               [](std::size_t l, const WaitingWorker* w) { return l < w->log; }),
                              &me);
        me.go.wait(guard, [&] { return me.woken; });
    }
    if (window.closed) {
        return false;
    }
    output.chunks.emplace_back(bytes);
    output.bytes += bytes.size();
    if (log != window.head) {
        window.held += bytes.size();
    } else {
        // The writer waits for the head alone: waking it for any other log only costs a switch.
        window.ready.notify_one();
    }
    return true;
}

void completeLog(OutputWindow& window, std::size_t log) {
    const std::lock_guard<std::mutex> guard(window.lock);
    window.logs[log].complete = true;
    if (log == window.head) {
        window.ready.notify_one();
    }
}

bool isClosed(OutputWindow& window) {
    const std::lock_guard<std::mutex> guard(window.lock);
    return window.closed;
}

HeadOutput takeHead(OutputWindow& window, std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> guard(window.lock);
    const auto hasOutput = [&] {
        return window.head == window.logs.size() || !window.logs[window.head].chunks.empty() ||
               window.logs[window.head].complete;
    };
    HeadOutput taken{.log = window.head};
    if (!window.ready.wait_for(guard, patience, hasOutput) || window.head == window.logs.size()) {
        return taken;
    }
    HeldOutput& output = window.logs[window.head];
    taken.chunks = std::move(output.chunks);
    output.chunks = {};
    output.bytes = 0;
    taken.ended = output.complete;
    if (taken.ended) {
        ++window.head;
        // What the new head held is the writer's to drain now, no longer the window's.
        if (window.head < window.logs.size()) {
            window.held -= window.logs[window.head].bytes;
        }
    }
    wakeThoseThatCanGoOn(window);
    return taken;
}

void closeWindow(OutputWindow& window) {
    const std::lock_guard<std::mutex> guard(window.lock);
    window.closed = true;
    for (HeldOutput& output : window.logs) {
        output.chunks = {};
        output.bytes = 0;
    }
    window.held = 0;
    wakeThoseThatCanGoOn(window);
}

} // namespace typvue
