#include "writers/output_window.h"

#include <utility>

namespace typvue {

void openWindow(OutputWindow& window, std::size_t logs, std::size_t limit) {
    window.logs.assign(logs, HeldOutput{});
    window.head = 0;
    window.held = 0;
    window.limit = limit;
    // The head's worker is a chunk or two ahead of the writer, never more.
    window.headLimit = limit / 4;
    window.closed = false;
}

bool passOn(OutputWindow& window, std::size_t log, std::string_view bytes) {
    std::unique_lock<std::mutex> guard(window.lock);
    HeldOutput& output = window.logs[log];
    // The head waits only for the writer; a log after it for room, or until it is the head.
    window.room.wait(guard, [&] {
        return window.closed || (log == window.head ? output.bytes < window.headLimit
                                                    : window.held + bytes.size() <= window.limit);
    });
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
    window.room.notify_all();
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
    window.room.notify_all();
}

} // namespace typvue
