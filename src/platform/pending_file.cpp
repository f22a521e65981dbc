#include "platform/pending_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace typvue {

namespace {

// The temporary files a run ending at once removes. A signal handler may read them on any
// thread at any moment, so each lives in a fixed buffer of its own, published by its state.
enum SlotState : int { slotFree, slotFilling, slotArmed, slotRemoving };

struct Slot {
    std::atomic<int> state{slotFree};
    std::array<char, 4096> path{};
};

std::array<Slot, pendingFilesAtOnce> slots;

// Takes a slot for the path. -1 when every slot is taken or the path does not fit; the file
// is then removed by its owner alone.
int arm(const std::string& path) {
    if (path.empty() || path.size() >= Slot{}.path.size()) {
        return -1;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int expected = slotFree;
        if (slots[i].state.compare_exchange_strong(expected, slotFilling)) {
            std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
            slots[i].state.store(slotArmed);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void disarm(int slot) {
    if (slot < 0) {
        return;
    }
    Slot& s = slots[static_cast<std::size_t>(slot)];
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

void removePendingFiles() noexcept {
    for (Slot& s : slots) {
        // Read first: a slot never taken stays a page of zeros that nothing has to write.
        int expected = slotArmed;
        if (s.state.load() == slotArmed && s.state.compare_exchange_strong(expected, slotRemoving)) {
            removeFileNow(s.path.data());
            s.state.store(slotFree);
        }
    }
}

} // namespace typvue
