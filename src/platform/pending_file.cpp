#include "platform/pending_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace typvue {

namespace {

// The temporary files a run ending at once removes. A signal handler may read them on any
// thread at any moment, so each lives in a fixed buffer of its own, published by its state.
enum SlotState : int { slotFree, slotFilling, slotArmed, slotRemoving };

struct Slot {
    std::atomic<int> state{slotFree};
    std::array<char, 4096> path{};
};

std::array<Slot, 8> slots;
// The room reservePendingFiles made beyond them, published once: its size before its slots.
std::atomic<Slot*> moreSlots{nullptr};
std::atomic<std::size_t> moreCount{0};

// The slot of a place: the fixed ones first, then those made after.
Slot* slotAt(std::size_t i) {
    if (i < slots.size()) {
        return &slots[i];
    }
    Slot* const more = moreSlots.load(std::memory_order_acquire);
    return more != nullptr && i - slots.size() < moreCount.load(std::memory_order_relaxed) ? &more[i - slots.size()]
                                                                                           : nullptr;
}

// Takes a slot for the path. -1 when every slot is taken or the path does not fit; the file
// is then removed by its owner alone.
int arm(const std::string& path) {
    if (path.empty() || path.size() >= Slot{}.path.size()) {
        return -1;
    }
    for (std::size_t i = 0;; ++i) {
        Slot* const s = slotAt(i);
        if (s == nullptr) {
            return -1;
        }
        int expected = slotFree;
        if (s->state.compare_exchange_strong(expected, slotFilling)) {
            std::memcpy(s->path.data(), path.c_str(), path.size() + 1);
            s->state.store(slotArmed);
            return static_cast<int>(i);
        }
    }
}

void disarm(int slot) {
    if (slot < 0) {
        return;
    }
    Slot& s = *slotAt(static_cast<std::size_t>(slot));
    int expected = slotArmed;
    if (s.state.compare_exchange_strong(expected, slotFree)) {
        return;
    }
    // A handler is removing it, and ends the run once done.
    while (s.state.load() == slotRemoving) {
    }
}

} // namespace

namespace {

OutputFile openArmed(const char* path, int& slot) {
    const EndingSignalsHeld held;
    OutputFile file = openOutputFile(path);
    if (file.fd >= 0) {
        slot = arm(file.tempPath);
    }
    return file;
}

} // namespace

PendingFile::PendingFile(const char* path) : file(openArmed(path, slot)) {}

PendingFile::~PendingFile() {
    discard();
}

int PendingFile::commit() {
    if (file.fd < 0) {
        disarm(slot);
        slot = -1;
        return file.error != 0 ? file.error : EBADF;
    }
    // Renamed before it is disarmed: a signal in between finds no file by that name.
    const int failure = commitOutputFile(file);
    disarm(slot);
    slot = -1;
    return failure;
}

void PendingFile::discard() {
    abandonOutputFile(file);
    disarm(slot);
    slot = -1;
}

void reservePendingFiles(std::size_t count) {
    if (count <= slots.size() || moreSlots.load() != nullptr) {
        return;
    }
    // Never freed: a handler may read it at any moment until the run ends.
    auto* more = new (std::nothrow) Slot[count - slots.size()];
    if (more != nullptr) {
        moreCount.store(count - slots.size(), std::memory_order_relaxed);
        moreSlots.store(more, std::memory_order_release);
    }
}

void removePendingFiles() noexcept {
    for (std::size_t i = 0;; ++i) {
        Slot* const slot = slotAt(i);
        if (slot == nullptr) {
            break;
        }
        Slot& s = *slot;
        int expected = slotArmed;
        if (s.state.compare_exchange_strong(expected, slotRemoving)) {
            removeFileNow(s.path.data());
            s.state.store(slotFree);
        }
    }
}

} // namespace typvue
