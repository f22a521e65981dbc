/*
 * Backs the platform layer on Windows with a mix of Win32 calls and C runtime descriptors. Files
 * opened here leave as descriptors numbered above 2, so they cannot be mistaken for standard
 * input, output or error, and Win32 error codes are turned into errno values before they reach the
 * caller. An output file is written under a temporary name beside its target; openOutputFile
 * starts it, and either commitOutputFile renames it into place or abandonOutputFile removes it.
 * The folder functions build paths with '/' and widen them from UTF-8 for each system call.
 */
#include "platform/platform_io.h"
#include "platform/pending_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <utility>

namespace typvue {

namespace {

// One request never asks for more than this, so its count fits the C runtime's int.
constexpr std::size_t maxRequest = INT_MAX / 2 + 1;

// Callers loop, so a longer transfer simply takes several requests: with the limit at 1073741824
// bytes, a 3 GiB buffer goes out in three.
unsigned requestSize(std::size_t length) {
    return static_cast<unsigned>(length < maxRequest ? length : maxRequest);
}

// The result of an open, moved above the standard descriptors if it landed on one. _dup takes
// the lowest free descriptor, so it is repeated until one is above them.
OpenedFile aboveStandard(int fd) {
    if (fd < 0) {
        return {.fd = -1, .error = errno};
    }
    // Three slots are enough, since only 0, 1 and 2 can be too low. If fd is 0 while 1 is free and
    // 2 is taken, low becomes {0, 1} and the next _dup gives 3 or more. The low ones stay open
    // until the loop ends; closed earlier, they would be handed out again.
    int low[3] = {-1, -1, -1};
    int count = 0;
    while (fd >= 0 && fd <= 2 && count < 3) {
        low[count++] = fd;
        fd = _dup(fd);
    }
    // Taken before the _close calls, which may overwrite errno.
    const int error = errno;
    for (int i = 0; i < count; ++i) {
        _close(low[i]);
    }
    return {.fd = fd, .error = fd < 0 ? error : 0};
}

// The length -1 makes the size include the terminating zero, so "a.log" gives 6 and the result
// ends in an extra L'\0'. Use it through c_str(); its size() is one too large for appending or
// comparing. If the conversion fails, the result reads as an empty path.
std::wstring wide(const std::string& utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(size > 0 ? static_cast<std::size_t>(size) : 1u, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), size);
    return text;
}

// A size of 1 is the terminator alone and 0 is a failure; both return an empty string, which
// findLogs skips. Otherwise the terminator is converted too and then popped, so size() is exact
// here, unlike in wide().
std::string narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

// The C runtime's own mapping of the system's errors, for the ones an open or rename meets.
int errnoFor(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_DISK_FULL: return ENOSPC;
    // Any other code still becomes a nonzero errno, so a failure cannot pass for success.
    default: return EINVAL;
    }
}

// A character device is known by its kind only, with no volume or file number set. Handles that
// are neither a device nor on disk, such as pipes, give a default FileIdentity, as does a failed
// query.
FileIdentity identityOf(HANDLE handle) {
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR) {
        return {.known = true, .kind = FileKind::device};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        return {};
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The index comes in two 32-bit halves: high 1 and low 2 make 0x100000002. The cast must come
    // before the shift, because shifting a 32-bit value by 32 is undefined.
    return {.known = true, .kind = folder ? FileKind::other : FileKind::regular,
            .device = info.dwVolumeSerialNumber,
            .file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

// The share flags let another program go on writing, renaming or deleting the log while it is
// read. FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened at all, so that it can
// be reported as EISDIR.
OpenedFile openLogFile(const char* path) {
    // Opened by the system rather than _open, which refuses a directory as "access denied":
    // the open handle itself then tells that it is a directory.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {.fd = -1, .error = errnoFor(GetLastError())};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return {.fd = -1, .error = EISDIR};
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both. Only on
    // failure must the handle be closed here.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int error = errno;
        CloseHandle(handle);
        return {.fd = -1, .error = error};
    }
    return aboveStandard(fd);
}

void closeLogFile(int fd) {
    _close(fd);
}

std::string errorText(int error) {
    return std::strerror(error);
}

// On failure fd stays negative and error holds the reason. A target that is not a regular file is
// opened directly and tempPath stays empty, which tells commitOutputFile that there is nothing to
// rename.
OutputFile openOutputFile(const char* path) {
    OutputFile file{.targetPath = path};
    struct _stat64 info {};
    const bool exists = _stat64(path, &info) == 0;
    if (exists && (info.st_mode & _S_IFMT) != _S_IFREG) {
        // A device is never renamed over.
        const OpenedFile opened = aboveStandard(_open(path, _O_WRONLY | _O_BINARY));
        file.fd = opened.fd;
        file.error = opened.error;
        return file;
    }
    // A read-only target is refused, as copy refuses it, although a rename could replace it.
    if (exists && (GetFileAttributesW(wide(path).c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        // A failed attribute query returns a value with all bits set, so it ends here too.
        file.error = EACCES;
        return file;
    }
    // For report.txt and process 4120 the first name tried is report.txt.4120-0.tmp. Staying in
    // the target's folder keeps the later rename on one volume. CREATE_NEW refuses a name already
    // in use, and only that refusal moves on to the next number; after 100 of them the error is
    // EEXIST.
    for (unsigned attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        file.tempPath = file.targetPath + "." + std::to_string(_getpid()) + "-" +
                        std::to_string(attempt) + ".tmp";
        // Shared for deletion, so that a run ending at once can remove it while it is open.
        const HANDLE handle = CreateFileW(wide(file.tempPath).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            file.error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : errnoFor(code);
            if (file.error != EEXIST) {
                break;
            }
            continue;
        }
        const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            file.error = errno;
            CloseHandle(handle);
            (void)DeleteFileW(wide(file.tempPath).c_str());
            break;
        }
        const OpenedFile opened = aboveStandard(fd);
        file.fd = opened.fd;
        // Also clears the EEXIST left by an earlier attempt.
        file.error = opened.error;
        if (opened.fd < 0) {
            (void)DeleteFileW(wide(file.tempPath).c_str());
            break;
        }
    }
    // The last name tried may belong to another run's file, so it is forgotten lest
    // abandonOutputFile delete it.
    if (file.fd < 0) {
        file.tempPath.clear();
    }
    return file;
}

// Needs an open fd, so call it once, after a successful open. Returns 0 or an errno value. If the
// close fails, the rename is skipped: the target keeps its old content and the temporary file is
// removed.
int commitOutputFile(OutputFile& file) {
    int error = _close(file.fd) == 0 ? 0 : errno;
    file.fd = -1;
    if (file.tempPath.empty()) {
        return error;
    }
    if (error == 0 && !MoveFileExW(wide(file.tempPath).c_str(), wide(file.targetPath).c_str(),
                                   MOVEFILE_REPLACE_EXISTING)) {
        error = errnoFor(GetLastError());
    }
    if (error != 0) {
        _unlink(file.tempPath.c_str());
    }
    file.tempPath.clear();
    return error;
}

// Works in any state, and a second call does nothing, since both fields are reset. The close comes
// first because a deleted file's name can linger until its last handle is gone.
void abandonOutputFile(OutputFile& file) {
    if (file.fd >= 0) {
        _close(file.fd);
        file.fd = -1;
    }
    if (!file.tempPath.empty()) {
        _unlink(file.tempPath.c_str());
        file.tempPath.clear();
    }
}

void removeFileNow(const char* path) noexcept {
    (void)_unlink(path);
}

namespace {

// The runtime resets the handler to the default before calling it; the signal raised again
// then ends the run as it would have.
void removePendingFilesAndGoOn(int signal) {
    // Must come first: once the default action is back, the raised signal ends the process.
    removePendingFiles();
    (void)std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

} // namespace

// std::signal reveals the earlier handler only by replacing it, so the new one is installed first
// and then taken back where the caller had ignored or handled the signal.
void removePendingFilesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) {
        const auto previous = std::signal(signal, removePendingFilesAndGoOn);
        if (previous != SIG_DFL && previous != SIG_ERR) {
            (void)std::signal(signal, previous); // the caller's choice stays
        }
    }
}

// The console's Ctrl-C and Ctrl-Break come on a thread of their own, which no mask holds off.
EndingSignalsHeld::EndingSignalsHeld() = default;
EndingSignalsHeld::~EndingSignalsHeld() = default;

// One _read may return less than asked. If 10 bytes are wanted and a pipe gives 4, then 3, then
// closes, got is 7 and failed is false: a short count alone means the end. After an error, got
// still counts the bytes already stored.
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
            // Read at once, before another runtime call can change it. Both codes below mean that
            // the pipe's other end has gone, which writeBytes treats differently from other
            // failures.
            const unsigned long code = _doserrno;
            return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ? WriteResult::pipeClosed
                                                                      : WriteResult::failed;
        }
        done += static_cast<std::size_t>(put);
    }
    return WriteResult::written;
}

// In text mode the runtime turns each "\n" into "\r\n", so the "\r\n" sent by writeNewlines would
// arrive as "\r\r\n". Call this before anything is written.
void setUpConsole() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

// Windows has no SIGPIPE: the run ends with its failure status instead.
void endForClosedOutput() {}

FileIdentity identifyOpenFile(int fd) {
    if (fd < 0) {
        return {};
    }
    // The handle still belongs to the descriptor, so it is not closed here.
    return identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// Asking for no access rights lets a file be identified even when it may not be read. Links are
// followed, so the identity is the target's, and a folder comes back as FileKind::other.
FileIdentity identifyPath(const char* path) {
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    const FileIdentity identity = identityOf(handle);
    CloseHandle(handle);
    return identity;
}

// GetTempFileNameW, given 0, creates an empty file to reserve the name, and CreateFileW then opens
// over it. That is why a failed open has to delete the file explicitly.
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
    // If the descriptor is moved, its duplicate keeps the file open, so closing the low one does
    // not trigger the deletion. A negative fd passes through as -1.
    return aboveStandard(fd).fd;
}

bool rewindFile(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

void closeTemporaryFile(int fd) {
    (void)_close(fd);
}


bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // The first test is needed because INVALID_FILE_ATTRIBUTES has every bit set, and a missing
    // path would otherwise count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates each prefix in turn: for C:\a/b it skips C:, then makes C:\a and C:\a/b. Starting at 1
// keeps a leading separator from yielding an empty prefix.
int makeFolders(const std::string& path) {
    for (std::size_t end = 1; end <= path.size(); ++end) {
        if (end == path.size() || path[end] == '/' || path[end] == '\\') {
            const std::string part = path.substr(0, end);
            // A drive's own name, C:, is no folder to make.
            if (part.size() == 2 && part[1] == ':') {
                continue;
            }
            if (CreateDirectoryW(wide(part).c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
                return errnoFor(GetLastError());
            }
        }
    }
    // ERROR_ALREADY_EXISTS is also given when a plain file has the name, so the whole path is
    // checked at the end. An empty path ends as ENOTDIR.
    return isFolder(path.c_str()) ? 0 : ENOTDIR;
}

// The base itself is not created. With base "out" and below "a/b" it makes out/a, then out/a/b; an
// empty below makes nothing and returns 0. Unlike makeFolders, it examines each folder that
// already exists and refuses to pass through a link.
int makeFoldersBelow(const std::string& base, std::string_view below) {
    std::string at = base;
    std::size_t from = 0;
    while (from < below.size()) {
        const std::size_t end = std::min(below.find('/', from), below.size());
        at.append("/").append(below.substr(from, end - from));
        from = end + 1;
        if (CreateDirectoryW(wide(at).c_str(), nullptr) != 0) {
            continue;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            return errnoFor(code);
        }
        const DWORD attributes = GetFileAttributesW(wide(at).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return errnoFor(GetLastError());
        }
        // Tested before the directory bit, because a link to a folder carries both.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return ELOOP;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return ENOTDIR;
        }
    }
    return 0;
}

// Junctions and other reparse points count as well, not just symbolic links.
bool isSymbolicLink(const char* path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

FolderLogs findLogs(const std::string& folder) {
    FolderLogs found;
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    const std::string root = separated ? folder : folder + "/";
    // A folder reached through a link or junction is a reparse point and is not entered, so
    // each folder is listed once.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        // Relative paths are empty for the root or end in '/', so names can be appended directly.
        // The last folder found is listed first; the final sort makes that order irrelevant.
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileExW(wide(root + relative + "*").c_str(), FindExInfoBasic,
                                               &entry, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            // Nothing matched "*", as in the root of an empty drive, which has no "." entry. That
            // is an empty folder, not an unreadable one.
            if (code != ERROR_FILE_NOT_FOUND) {
                found.unreadable.push_back(
                    {.path = relative.empty() ? folder : root + relative.substr(0, relative.size() - 1),
                     .error = errnoFor(code)});
            }
            continue;
        }
        do {
            const std::string name = narrow(entry.cFileName);
            if (name.empty() || name == "." || name == "..") {
                continue;
            }
            const bool isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (isDirectory && !isLink) {
                pending.push_back(relative + name + "/");
            } else if (!isDirectory && hasLogSuffix(name)) {
                found.paths.push_back(root + relative + name);
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // All begin with the root, so they sort as the paths relative to it.
    std::sort(found.paths.begin(), found.paths.end());
    return found;
}

unsigned processorsAvailable() {
    // Counting across groups matters on machines with more than 64 logical processors, since one
    // group holds at most 64.
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool isTerminal(int fd) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so output sent to a file, a pipe or NUL is not a
    // terminal.
    return fd >= 0 && GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

} // namespace typvue

