// The operating system's file and console services, reduced to what the report needs.
// Every platform difference of the program lives behind these functions.
#pragma once

#include <cstddef>

namespace typvue {

// Opens a file read-only in binary mode. Returns a descriptor, or -1 when the path cannot be
// opened or names a directory.
int openLogFile(const char* path);
void closeLogFile(int fd);

// Reads until `length` bytes have arrived or the file ends. Pipes and terminals deliver less
// than asked before their end, so a single read would misalign the log. A read error counts
// as the end of the data. Returns the number of bytes delivered.
std::size_t readFully(int fd, char* buffer, std::size_t length);

// Writes all `length` bytes, continuing after partial and interrupted writes and waiting on a
// descriptor that answers "try again". Returns false when the write failed.
bool writeFully(int fd, const char* bytes, std::size_t length);

// Puts standard output and standard error into binary mode where the platform translates
// line ends, so CR LF reaches them unchanged.
void setBinaryConsole();

} // namespace typvue
