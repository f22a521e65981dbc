#include "platform/platform_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace typvue {

namespace {

// One request never asks for more than this, so its count fits every return type.
constexpr std::size_t maxRequest = INT_MAX / 2 + 1;

std::size_t requestSize(std::size_t length) {
    return length < maxRequest ? length : maxRequest;
}

// SIGPIPE's disposition as the caller handed it over, before setUpConsole held it back.
bool sigpipeWasDefault = false;

} // namespace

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

int createOutputFile(const char* path) {
    int fd = -1;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ReadResult readFully(int fd, char* buffer, std::size_t length) {
    ReadResult result;
    while (result.got < length) {
        const ssize_t got = read(fd, buffer + result.got, requestSize(length - result.got));
        if (got > 0) {
            result.got += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            result.failed = true;
            break;
        }
    }
    return result;
}

WriteResult writeFully(int fd, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = write(fd, bytes + done, requestSize(length - done));
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A caller left the descriptor non-blocking: wait until it takes bytes again.
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
                return WriteResult::failed;
            }
        } else if (put < 0 && errno == EPIPE) {
            return WriteResult::pipeClosed;
        } else if (put == 0 || errno != EINTR) {
            return WriteResult::failed; // an error, or nothing taken without one: retrying would spin
        }
    }
    return WriteResult::written;
}

void setUpConsole() {
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &previous) == 0) {
        sigpipeWasDefault = previous.sa_handler == SIG_DFL;
    }
}

void endForClosedOutput() {
    // Should either call fail, the run still ends, with its failure status.
    if (sigpipeWasDefault && std::signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
        (void)std::raise(SIGPIPE);
    }
}

bool isSameRegularFile(int fdA, int fdB) {
    struct stat a {};
    struct stat b {};
    return fstat(fdA, &a) == 0 && fstat(fdB, &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int openTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    path += "/typvue-XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) {
        (void)unlink(path.c_str());
    }
    return fd;
}

bool rewindFile(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

void closeTemporaryFile(int fd) {
    (void)close(fd);
}

} // namespace typvue

