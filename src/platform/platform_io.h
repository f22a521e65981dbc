// The operating system's file and console services, reduced to what the programs need.
// Every platform difference lives behind these functions: platform_posix.cpp and
// platform_win32.cpp implement them, and the build compiles the one that fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

// The platform's own line end, for text meant for people.
#ifdef _WIN32
inline constexpr const char* platformLineEnd = "\r\n";
#else
inline constexpr const char* platformLineEnd = "\n";
#endif

// A descriptor with the error that stopped the call, taken when it failed: a reason rebuilt
// later from errno or a second look at the path may describe another file.
struct OpenedFile {
    int fd = -1;
    int error = 0; // an errno value; 0 when fd is open
};

// No file a program opens ever takes descriptor 0, 1 or 2: with a standard channel closed,
// its writes would otherwise land in that file.

// Opens a file read-only in binary mode. A directory is refused with EISDIR.
OpenedFile openLogFile(const char* path);
void closeLogFile(int fd);

// The words for an error from these functions, for a message.
std::string errorText(int error);

// A file being written for a path. A regular file, or one that does not exist yet, is written
// to a temporary file beside it and renamed over it when complete, so that a run that fails
// leaves the old file whole. Anything else (a device, a FIFO, a terminal) is written in place.
struct OutputFile {
    int fd = -1;
    int error = 0;
    std::string targetPath; // where the file goes: a symbolic link's target
    std::string tempPath;   // empty when written in place
};

// Creates the file to write. The temporary file already has the mode the target will keep:
// the existing target's, or for a new one what the umask leaves of read-write for all. A
// target the user may not write is refused with EACCES, as cp refuses it, although its
// folder would let a rename replace it. Use PendingFile, which cleans up after itself.
OutputFile openOutputFile(const char* path);
// Closes the file and renames it over its target. Returns 0 or the error, in which case the
// temporary file is gone and the target untouched.
int commitOutputFile(OutputFile& file);
// Closes the file and removes what was written, leaving the target as it was.
void abandonOutputFile(OutputFile& file);
// Removes the file by its name and nothing else: safe in a signal handler.
void removeFileNow(const char* path) noexcept;

struct ReadResult {
    std::size_t got = 0;
    // The read ended in an error rather than at the end of the file.
    bool failed = false;
};

// Reads until `length` bytes have arrived, the file ends or a read fails. Pipes and terminals
// deliver less than asked before their end, so a single read would misalign the log.
// Interrupted reads are retried, and a descriptor that answers "try again" is waited on.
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

enum class FileKind { unknown, regular, device, other };

// Which file a descriptor or path is. Two identities are the same file when both are known
// and their device and file numbers agree: a hard link or a symbolic link is the file itself.
struct FileIdentity {
    bool known = false;
    FileKind kind = FileKind::unknown;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
};

inline bool isSameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.file == b.file;
}

FileIdentity identifyOpenFile(int fd);
// Follows symbolic links; not known when nothing is there.
FileIdentity identifyPath(const char* path);

// A file of scratch data that no name leads to and that goes when it is closed, in the
// system's folder for temporary files; -1 when none can be made.
int openTemporaryFile();
// Back to the first byte, to read what was written.
bool rewindFile(int fd);
void closeTemporaryFile(int fd);


// Whether the path names a folder, following symbolic links.
bool isFolder(const char* path);

// Whether `c` parts the names of a path: '/', and on Windows '\\' too.
inline bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Whether the file system takes two names that differ only in letter case for one.
#ifdef _WIN32
inline constexpr bool pathsIgnoreCase = true;
#else
inline constexpr bool pathsIgnoreCase = false;
#endif

// Makes the folder and the ones above it that are missing, as mkdir -p does. Returns 0 or the
// error.
int makeFolders(const std::string& path);

// Makes the folders of `below` (names parted by '/') inside `base`, which exists. Each that is
// there already must be a folder itself, not a symbolic link (on Windows, any reparse point),
// so that nothing written below `base` leads out of it: ELOOP for a link, ENOTDIR for a file.
// Returns 0 or the error.
int makeFoldersBelow(const std::string& base, std::string_view below);

// Whether the path itself is a symbolic link (on Windows, a reparse point).
bool isSymbolicLink(const char* path);

// Whether `name` ends in `suffix` (lower case) in any letter case.
inline bool endsInAnyCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

// A log's file name ends in .log in any letter case (DOS wrote LOG), or in .idfx, the research
// loggers' XML.
inline bool hasLogSuffix(std::string_view name) {
    return endsInAnyCase(name, ".log") || endsInAnyCase(name, ".idfx");
}

struct FolderError {
    std::string path; // as FolderLogs' paths are
    int error = 0;
};

// The logs below a folder: every regular file in it or in a folder below it whose name has
// the log suffix. Symbolic links to folders are not followed, so a loop of links costs
// nothing. Each path is the folder's as given, then the path below it with names joined by
// '/'; they are in the byte order of the paths below the folder.
struct FolderLogs {
    std::vector<std::string> paths;
    std::vector<FolderError> unreadable; // folders that could not be listed, in the order met
};
FolderLogs findLogs(const std::string& folder);

// How many processors this process may run on: its affinity, not the machine's count.
unsigned processorsAvailable();

// Whether the descriptor is a terminal (a console on Windows), where progress may be shown.
bool isTerminal(int fd);

} // namespace typvue
