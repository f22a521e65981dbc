// The operating system's file and console services, reduced to what the programs need.
// Every platform difference lives behind these functions: platform_posix.cpp and
// platform_win32.cpp implement them, and the build compiles the one that fits.
#pragma once

#include <cstddef>

namespace typvue {

// The platform's own line end, for text meant for people.
#ifdef _WIN32
inline constexpr const char* platformLineEnd = "\r\n";
#else
inline constexpr const char* platformLineEnd = "\n";
#endif

// Opens a file read-only in binary mode. Returns a descriptor, or -1 when the path cannot be
// opened or names a directory.
int openLogFile(const char* path);
void closeLogFile(int fd);

// Creates or empties a file for writing in binary mode; -1 with errno set when it cannot.
int createOutputFile(const char* path);

struct ReadResult {
    std::size_t got = 0;
    // The read ended in an error rather than at the end of the file.
    bool failed = false;
};

// Reads until `length` bytes have arrived, the file ends or a read fails. Pipes and terminals
// deliver less than asked before their end, so a single read would misalign the log.
// Interrupted reads are retried.
ReadResult readFully(int fd, char* buffer, std::size_t length);

enum class WriteResult { written, failed, pipeClosed };

// Writes all `length` bytes, continuing after partial and interrupted writes and waiting on a
// descriptor that answers "try again". `pipeClosed`: the reader has gone, so no later write
// can arrive either.
WriteResult writeFully(int fd, const char* bytes, std::size_t length);

// Prepares standard output and standard error for a run: binary mode where the platform
// translates line ends, and SIGPIPE held back, so a dead standard error costs only messages.
void setUpConsole();

// Standard output's reader has gone. Ends the process by SIGPIPE when the caller left that
// signal at its default, as a pipeline expects; returns when the caller ignores it.
void endForClosedOutput();

// True when both descriptors are the same regular file, as when a report would be appended
// to its own log.
bool isSameRegularFile(int fdA, int fdB);

// A file of scratch data that no name leads to and that goes when it is closed, in the
// system's folder for temporary files; -1 when none can be made.
int openTemporaryFile();
// Back to the first byte, to read what was written.
bool rewindFile(int fd);
void closeTemporaryFile(int fd);

} // namespace typvue
