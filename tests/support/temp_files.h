// Temporary files and folders for the tests, named apart for test processes that run side by
// side.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

std::string tempPath(std::string_view stem);
std::string writeTempFile(std::string_view bytes);
std::string readFile(const std::string& path);
// Creates or truncates `path` for writing and returns its descriptor.
int createFile(const std::string& path);
void closeFile(int fd);

// A read-write file for output made in the test's own process: `resetFile` empties it and
// `contentsOf` reads back what was written.
int scratchFile();
void resetFile(int fd);
std::string contentsOf(int fd);

// The names in `folder`, sorted: what a run left there.
std::vector<std::string> namesIn(const std::string& folder);
// Every file below `folder`, as paths relative to it with '/' between names, sorted.
std::vector<std::string> filesBelow(const std::string& folder);

// A scratch directory, removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Writes `bytes` to `name` inside the directory and returns the file's full path.
    std::string file(const std::string& name, std::string_view bytes) const;
};

} // namespace support
