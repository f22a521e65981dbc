// What the fuzz targets share: the input as a memory file, so the program's reader and writers
// work on real descriptors as in a run, a view of what was written to one, and the checks that
// hold of every output.
#pragma once

#include "utf8_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

[[noreturn]] inline void fail(const std::string& what) {
    (void)std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

inline int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        fail("memfd_create failed");
    }
    return fd;
}

inline void emptyFile(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        fail("cannot empty a memory file");
    }
}

// Makes `fd` hold exactly the bytes given, read from the start.
inline void fillFile(int fd, const std::uint8_t* data, std::size_t size) {
    emptyFile(fd);
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        fail("cannot write a memory file");
    }
    lseek(fd, 0, SEEK_SET);
}

// The file's bytes mapped rather than copied: the fuzzer's malloc limit covers this process.
// A log of a header and one keystroke, in a memory file, with a path that opens it: for the
// targets' runs of the whole programs at start.
struct InitialLog {
    int fd;
    std::string path;
    std::string_view bytes;
};

inline InitialLog initialLog() {
    constexpr std::string_view log("\x07\x00\x03\x00\xCB\x07\x00\x00\x40\x42\x0F\x00\x00\x00", 14);
    const int fd = memoryFile("initial-log");
    fillFile(fd, reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
    return {fd, "/proc/self/fd/" + std::to_string(fd), log};
}

struct MappedFile {
    void* start = nullptr;
    std::size_t size = 0;
    std::string_view bytes;
};

inline MappedFile mapFile(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    MappedFile mapped{nullptr, static_cast<std::size_t>(end), {}};
    if (mapped.size == 0) {
        return mapped;
    }
    mapped.start = mmap(nullptr, mapped.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped.start == MAP_FAILED) {
        fail("cannot map a memory file");
    }
    mapped.bytes = std::string_view(static_cast<const char*>(mapped.start), mapped.size);
    return mapped;
}

inline void unmapFile(MappedFile& mapped) {
    if (mapped.start != nullptr) {
        munmap(mapped.start, mapped.size);
    }
    mapped = {};
}

using support::isUtf8;

} // namespace fuzzing
