#include "platform/platform_io.h"
#include "platform/pending_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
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

// The result of an open, moved above the standard descriptors if it landed on one.
OpenedFile aboveStandard(int fd) {
    if (fd < 0) {
        return {.fd = -1, .error = errno};
    }
    if (fd > 2) {
        return {.fd = fd};
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(fd);
    return {.fd = moved, .error = moved < 0 ? error : 0};
}

int openRetried(const char* path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

FileIdentity identityOf(const struct stat& info) {
    const FileKind kind = S_ISREG(info.st_mode)                           ? FileKind::regular
                          : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? FileKind::device
                                                                          : FileKind::other;
    return {.known = true, .kind = kind, .device = static_cast<std::uint64_t>(info.st_dev),
            .file = static_cast<std::uint64_t>(info.st_ino)};
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

OpenedFile openLogFile(const char* path) {
    const OpenedFile opened = aboveStandard(openRetried(path, O_RDONLY));
    if (opened.fd < 0) {
        return opened;
    }
    // open() accepts a directory for reading; it is not a log.
    struct stat info {};
    if (fstat(opened.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(opened.fd);
        return {.fd = -1, .error = error};
    }
    return opened;
}

void closeLogFile(int fd) {
    close(fd);
}

std::string errorText(int error) {
    return std::strerror(error);
}

OutputFile openOutputFile(const char* path) {
    OutputFile file{.targetPath = path};
    struct stat info {};
    const bool exists = stat(path, &info) == 0;
    if (!exists && errno != ENOENT) {
        file.error = errno;
        return file;
    }
    struct stat link {};
    const bool dangling = !exists && lstat(path, &link) == 0;
    if ((exists && !S_ISREG(info.st_mode)) || dangling) {
        // A device or FIFO is never renamed over; a dangling link's target has nothing to lose.
        const OpenedFile opened = aboveStandard(
            openRetried(path, exists ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC, 0666));
        file.fd = opened.fd;
        file.error = opened.error;
        return file;
    }
    // The folder may let a rename replace a file the user could not write; cp would refuse it.
    if (exists && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
        file.error = errno;
        return file;
    }
    // Through a symbolic link the link stays, and the file it names is replaced.
    if (exists) {
        if (char* real = realpath(path, nullptr); real != nullptr) {
            file.targetPath = real;
            std::free(real);
        }
    }
    const std::size_t slash = file.targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file.targetPath.substr(0, slash + 1);
    const std::string name = file.targetPath.substr(slash == std::string::npos ? 0 : slash + 1);
    file.tempPath = folder + "." + name + ".XXXXXX";
    const OpenedFile opened = aboveStandard(mkostemp(file.tempPath.data(), O_CLOEXEC));
    if (opened.fd < 0) {
        file.error = opened.error;
        file.tempPath.clear();
        return file;
    }
    file.fd = opened.fd;
    if (fchmod(file.fd, exists ? info.st_mode & 07777 : newFileMode()) != 0) {
        file.error = errno;
        abandonOutputFile(file);
    }
    return file;
}

int commitOutputFile(OutputFile& file) {
    int error = close(file.fd) == 0 ? 0 : errno;
    file.fd = -1;
    if (file.tempPath.empty()) {
        return error;
    }
    if (error == 0 && rename(file.tempPath.c_str(), file.targetPath.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(file.tempPath.c_str());
    }
    file.tempPath.clear();
    return error;
}

void abandonOutputFile(OutputFile& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (!file.tempPath.empty()) {
        unlink(file.tempPath.c_str());
        file.tempPath.clear();
    }
}

void removeFileNow(const char* path) noexcept {
    (void)unlink(path);
}

namespace {

constexpr std::array<int, 4> cleanedUpSignals{SIGTERM, SIGINT, SIGHUP, SIGXFSZ};

// Removes the pending files, then lets the signal do what it would have done: the handler was
// reset to the default on entry, and the signal raised here arrives once the handler returns.
void removePendingFilesAndGoOn(int signal) {
    removePendingFiles();
    (void)raise(signal);
}

} // namespace

void removePendingFilesOnSignals() {
    for (const int signal : cleanedUpSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL ||
            (previous.sa_flags & SA_SIGINFO) != 0) {
            continue; // ignored or handled by the caller: left so
        }
        struct sigaction handler {};
        handler.sa_handler = removePendingFilesAndGoOn;
        handler.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
        sigfillset(&handler.sa_mask);
        (void)sigaction(signal, &handler, nullptr);
    }
}

EndingSignalsHeld::EndingSignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : cleanedUpSignals) {
        sigaddset(&ending, signal);
    }
    held = pthread_sigmask(SIG_BLOCK, &ending, reinterpret_cast<sigset_t*>(saved)) == 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (held) {
        (void)pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved), nullptr);
    }
}

ReadResult readFully(int fd, char* buffer, std::size_t length) {
    ReadResult result;
    while (result.got < length) {
        const ssize_t got = read(fd, buffer + result.got, requestSize(length - result.got));
        if (got > 0) {
            result.got += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A caller left the descriptor non-blocking: wait until the log is readable.
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) {
                result.failed = true;
                break;
            }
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

FileIdentity identifyOpenFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? identityOf(info) : FileIdentity{};
}

FileIdentity identifyPath(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 ? identityOf(info) : FileIdentity{};
}

int openTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    path += "/typvue-XXXXXX";
    const int fd = aboveStandard(mkostemp(path.data(), O_CLOEXEC)).fd;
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


bool isFolder(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int makeFolders(const std::string& path) {
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end == path.size() || path[end] == '/') {
            if (mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) {
                return errno;
            }
        }
    }
    return isFolder(path.c_str()) ? 0 : ENOTDIR;
}

int makeFoldersBelow(const std::string& base, std::string_view below) {
    std::string at = base;
    std::size_t from = 0;
    while (from < below.size()) {
        const std::size_t end = std::min(below.find('/', from), below.size());
        at.append("/").append(below.substr(from, end - from));
        from = end + 1;
        if (mkdir(at.c_str(), 0777) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            return errno;
        }
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) {
            return errno;
        }
        if (S_ISLNK(info.st_mode)) {
            return ELOOP;
        }
        if (!S_ISDIR(info.st_mode)) {
            return ENOTDIR;
        }
    }
    return 0;
}

bool isSymbolicLink(const char* path) {
    struct stat info {};
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

FolderLogs findLogs(const std::string& folder) {
    FolderLogs found;
    const std::string root = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // Folders still to list, relative to the root; each is listed once, even if reached twice
    // (a bind mount can make a loop without a symbolic link).
    std::vector<std::string> pending{""};
    std::set<std::pair<dev_t, ino_t>> listed;
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        DIR* dir = opendir((root + relative).c_str());
        struct stat self {};
        if (dir == nullptr || fstat(dirfd(dir), &self) != 0) {
            const int error = errno;
            found.unreadable.push_back(
                {.path = relative.empty() ? folder : root + relative.substr(0, relative.size() - 1),
                 .error = error});
            if (dir != nullptr) {
                closedir(dir);
            }
            continue;
        }
        if (!listed.insert({self.st_dev, self.st_ino}).second) {
            closedir(dir);
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // The listing tells most entries' kind; only a name that might be a log, or an
            // entry of a kind it does not tell, costs a look at the file.
            if (entry->d_type == DT_REG && !hasLogSuffix(name)) {
                continue;
            }
            struct stat info {};
            if (entry->d_type == DT_REG) {
                info.st_mode = S_IFREG;
            } else if (entry->d_type == DT_DIR) {
                info.st_mode = S_IFDIR;
            } else if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone since it was listed
            }
            const std::string path = relative + std::string(name);
            if (S_ISDIR(info.st_mode)) {
                pending.push_back(path + "/");
            } else if (hasLogSuffix(name) &&
                       (S_ISREG(info.st_mode) ||
                        (S_ISLNK(info.st_mode) && fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 &&
                         S_ISREG(info.st_mode)))) {
                found.paths.push_back(root + path);
            }
        }
        closedir(dir);
    }
    // All begin with the root, so they sort as the paths relative to it.
    std::sort(found.paths.begin(), found.paths.end());
    return found;
}

unsigned processorsAvailable() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool isTerminal(int fd) {
    return isatty(fd) == 1;
}

} // namespace typvue

