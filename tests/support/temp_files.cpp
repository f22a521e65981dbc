/*
 * Gives tests uniquely named paths in the system's temporary directory, and reads and writes files
 * there by path or by descriptor. The other creators build on tempPath, which only makes a name
 * and creates nothing. A scratch descriptor is meant to be reused: empty it, let the code under
 * test write to it, then read it back from the start. ScratchDir ties a whole folder to an
 * object's lifetime, while a file from writeTempFile stays until the caller removes it.
 */
#include "temp_files.h"

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace support {

std::string tempPath(std::string_view stem) {
    // Test processes run side by side, and std::random_device is not random on every C
    // runtime, so the process id keeps their names apart.
    static std::atomic<unsigned> counter{0};
    // Drawn once per process; the counter is what separates calls within it, and being atomic it
    // does so across threads too.
    static const unsigned salt = std::random_device{}();
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    std::ostringstream name;
    name << "typvue-" << stem << '-' << pid << '-' << salt << '-' << counter++;
    return (std::filesystem::temp_directory_path() / name.str()).string();
}

std::string writeTempFile(std::string_view bytes) {
    std::string path = tempPath("log");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

int createFile(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
}

void closeFile(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

namespace fs = std::filesystem;

// The file has no lasting name: Windows deletes it when the descriptor closes, and elsewhere the
// name is unlinked at once while the open descriptor keeps the data reachable.
int scratchFile() {
    const std::string path = tempPath("scratch");
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY,
                         _S_IREAD | _S_IWRITE);
#else
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    unlink(path.c_str()); // gone with its last descriptor
#endif
    return fd;
}

void resetFile(int fd) {
#ifdef _WIN32
    _chsize(fd, 0);
    _lseek(fd, 0, SEEK_SET);
#else
    // Truncating does not move the file offset, so without the seek the next write would land at
    // the old position, behind a run of zero bytes. A failure aborts, as old output would mix with
    // new.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
#endif
}

std::string contentsOf(int fd) {
    std::string all;
    char buffer[65536];
#ifdef _WIN32
    // Writing left the offset at the end, so reading has to go back to the start first; the loop
    // leaves it at the end again.
    _lseek(fd, 0, SEEK_SET);
    for (int n; (n = _read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, static_cast<std::size_t>(n));
    }
#else
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, static_cast<std::size_t>(n));
    }
#endif
    return all;
}

ScratchDir::ScratchDir() : path(tempPath("dir")) {
    fs::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor,
    // where an escaping exception would end the process.
    fs::remove_all(path, ignored);
}

std::string ScratchDir::file(const std::string& name, std::string_view bytes) const {
    std::string full = path + "/" + name;
    // Lets name contain folders: "a/b.log" creates "a" first.
    fs::create_directories(fs::path(full).parent_path());
    // Opened by its narrow name, which the C runtime reads in the process code page (UTF-8),
    // as typvue does; a filesystem::path would convert the name by other rules on Windows.
    std::ofstream(full, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting makes results comparable. Subfolders
    // are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are walked into but not listed, so an empty one leaves no trace in the result.
        if (!entry.is_directory()) {
            files.push_back(entry.path().lexically_relative(folder).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace support
