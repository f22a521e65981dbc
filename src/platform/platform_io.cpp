#include "platform/platform_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>

namespace typvue {

namespace {
// One request never asks for more than this, so the count fits every platform's return type.
constexpr std::size_t maxRequest = INT_MAX / 2 + 1;

std::size_t requestSize(std::size_t length) {
    return length < maxRequest ? length : maxRequest;
}
} // namespace

#ifdef _WIN32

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

std::size_t readFully(int fd, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const int got = _read(fd, buffer + done, static_cast<unsigned>(requestSize(length - done)));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool writeFully(int fd, const char* bytes, std::size_t length) {
    if (fd < 0) {
        return false; // the C runtime treats a negative descriptor as a fatal invalid parameter
    }
    std::size_t done = 0;
    while (done < length) {
        const int put = _write(fd, bytes + done, static_cast<unsigned>(requestSize(length - done)));
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void setBinaryConsole() {
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

#else

int openLogFile(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    // open() accepts a directory for reading; it is not a log.
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void closeLogFile(int fd) {
    close(fd);
}

std::size_t readFully(int fd, char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = read(fd, buffer + done, requestSize(length - done));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}

bool writeFully(int fd, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = write(fd, bytes + done, requestSize(length - done));
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A caller left the descriptor non-blocking: wait until it takes bytes again.
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
        } else if (put == 0 || errno != EINTR) {
            return false; // an error, or nothing taken without one: retrying would spin
        }
    }
    return true;
}

void setBinaryConsole() {}

#endif

} // namespace typvue
