// An output file that is not yet complete: written beside its target and renamed over it on
// commit, or removed when it goes out of scope uncommitted. While it is pending, its
// temporary file is also removed by a run that has to end at once (out of memory, or ended by
// SIGTERM, SIGINT, SIGHUP or SIGXFSZ), so no path has to remember to clean up.
#pragma once

#include "platform/platform_io.h"

namespace typvue {

class PendingFile {
public:
    // Opens the file to write for `path` (see openOutputFile); fd() is -1 and error() says why
    // when it cannot be made.
    explicit PendingFile(const char* path);
    // Discards what was written unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return file.fd; }
    int error() const { return file.error; }
    // Closes the file and renames it over its target. Returns 0 or the error; either way the
    // file is no longer pending.
    int commit();
    // Closes the file and removes what was written, leaving the target as it was.
    void discard();

private:
    // Before the file, which is made with it.
    int slot = -1; // its place among the files a run ending at once removes
    OutputFile file;
};

// Makes room for `count` files pending at once, such as a page from each of a study's workers,
// beyond the few there is always room for, so that a run ending at once removes each of them
// too. Room once made stays; a file past it is removed by its owner alone.
void reservePendingFiles(std::size_t count);

// Removes the temporary file of every pending file, with nothing but unlink: safe in a signal
// handler and when memory has run out.
void removePendingFiles() noexcept;

// From now on, SIGTERM, SIGINT, SIGHUP and SIGXFSZ (on Windows, the console's Ctrl-C and
// Ctrl-Break) remove the pending files before they end the run as they would have. A signal
// the caller ignores stays ignored.
void removePendingFilesOnSignals();

// Keeps those signals from this thread while it lives, and lets any that came meanwhile in as
// it goes: a temporary file is made and taken among the pending files with no signal between,
// which would otherwise leave it behind.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    alignas(8) unsigned char saved[256]{}; // the thread's signal mask before
    bool held = false;
};

} // namespace typvue
