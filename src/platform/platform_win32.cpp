#include "platform/platform_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace typvue {

namespace {

// One request never asks for more than this, so its count fits the C runtime's int.
constexpr std::size_t maxRequest = INT_MAX / 2 + 1;

unsigned requestSize(std::size_t length) {
    return static_cast<unsigned>(length < maxRequest ? length : maxRequest);
}

} // namespace

int openLogFile(const char* path) {
    const int fd = _open(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        return -1;
    }
    struct _stat64 info {};
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return -1;
    }
    return fd;
}

void closeLogFile(int fd) {
    _close(fd);
}

int createOutputFile(const char* path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

ReadResult readFully(int fd, char* buffer, std::size_t length) {
    ReadResult result;
    if (fd < 0) {
        result.failed = true; // the C runtime treats a negative descriptor as a fatal error
        return result;
    }
    while (result.got < length) {
        const int got = _read(fd, buffer + result.got, requestSize(length - result.got));
        if (got > 0) {
            result.got += static_cast<std::size_t>(got);
        } else {
            // A pipe whose writer has gone reads as a broken pipe: that is its end.
            result.failed = got < 0 && _doserrno != ERROR_BROKEN_PIPE;
            break;
        }
    }
    return result;
}

WriteResult writeFully(int fd, const char* bytes, std::size_t length) {
    if (fd < 0) {
        return WriteResult::failed;
    }
    std::size_t done = 0;
    while (done < length) {
        const int put = _write(fd, bytes + done, requestSize(length - done));
        if (put <= 0) {
            const unsigned long code = _doserrno;
            return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ? WriteResult::pipeClosed
                                                                      : WriteResult::failed;
        }
        done += static_cast<std::size_t>(put);
    }
    return WriteResult::written;
}

void setUpConsole() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

// Windows has no SIGPIPE: the run ends with its failure status instead.
void endForClosedOutput() {}

bool isSameRegularFile(int fdA, int fdB) {
    if (fdA < 0 || fdB < 0) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const auto handleA = reinterpret_cast<HANDLE>(_get_osfhandle(fdA));
    const auto handleB = reinterpret_cast<HANDLE>(_get_osfhandle(fdB));
    return GetFileType(handleA) == FILE_TYPE_DISK && GetFileInformationByHandle(handleA, &a) &&
           GetFileInformationByHandle(handleB, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

int openTemporaryFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"tv", 0, path) == 0) {
        return -1;
    }
    // The file goes with its last handle, whatever way the process ends.
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        (void)DeleteFileW(path);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
    }
    return fd;
}

bool rewindFile(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

void closeTemporaryFile(int fd) {
    (void)_close(fd);
}

} // namespace typvue

