#include "process.h"

#include "temp_files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
// POSIX requires the program to declare it; not every system's headers do.
extern char** environ; // NOLINT(readability-redundant-declaration)
#endif

namespace process {

namespace fs = std::filesystem;

namespace {
int openNullInput() {
#ifdef _WIN32
    return _open("NUL", _O_RDONLY | _O_BINARY);
#else
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}
} // namespace

const std::string banner = "\r\nTyptra report utility\r\nVersion " TYPVUE_VERSION
                           "\r\nCopyright (c) the Typtra project. All rights reserved.\r\n\r\n\r\n";

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& arg) {
    std::string out = "\"";
    std::size_t slashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

HANDLE inheritable(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

} // namespace

Child spawn(const Launch& launch, int inFd, int outFd, int errFd) {
    std::string commandLine = quoted(launch.program);
    for (const std::string& arg : launch.args) {
        commandLine += ' ';
        commandLine += quoted(arg);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(inFd);
    startup.hStdOutput = outFd == closedFd ? INVALID_HANDLE_VALUE : inheritable(outFd);
    startup.hStdError = inheritable(errFd);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, launch.cwd.empty() ? nullptr : launch.cwd.c_str(), &startup,
                        &info)) {
        return 0;
    }
    CloseHandle(info.hThread);
    return reinterpret_cast<Child>(info.hProcess);
}

RunResult finish(Child child) {
    RunResult r;
    const auto process = reinterpret_cast<HANDLE>(child);
    if (process == nullptr) {
        return r;
    }
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    r.status = static_cast<int>(code);
    return r;
}

#else

Child spawn(const Launch& launch, int inFd, int outFd, int errFd) {
    std::vector<std::string> words(launch.wrapper);
    words.push_back(launch.program);
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        return 0;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (launch.ignoreSigpipe) {
            signal(SIGPIPE, SIG_IGN);
        }
        if ((!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) || dup2(inFd, 0) < 0 ||
            dup2(errFd, 2) < 0 || (outFd == closedFd ? close(1) : dup2(outFd, 1)) < 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return static_cast<Child>(pid);
}

RunResult finish(Child child) {
    RunResult r;
    if (child == 0) {
        return r; // never started
    }
    int raw = 0;
    while (waitpid(static_cast<pid_t>(child), &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    }
    return r;
}

#endif

RunResult run(const Launch& launch, int outFd) {
    const std::string outPath = support::tempPath("stdout");
    const std::string errPath = support::tempPath("stderr");
    const int in = openNullInput();
    const int out = outFd == captureFd ? support::createFile(outPath) : outFd;
    const int err = support::createFile(errPath);
    RunResult r = finish(spawn(launch, in, out, err));
    support::closeFile(in);
    support::closeFile(err);
    if (outFd == captureFd) {
        support::closeFile(out);
        r.out = support::readFile(outPath);
        fs::remove(outPath);
    }
    r.err = support::readFile(errPath);
    fs::remove(errPath);
    return r;
}

void feedSlowly(int fd, std::string_view bytes) {
    std::size_t at = 0;
    for (std::size_t piece = 1; at < bytes.size(); piece = piece % 7 + 1) {
        const std::size_t n = std::min(piece, bytes.size() - at);
#ifdef _WIN32
        if (_write(fd, bytes.data() + at, static_cast<unsigned>(n)) != static_cast<int>(n)) {
#else
        if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
#endif
            break;
        }
        at += n;
        if (at % 64 < 8) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    support::closeFile(fd);
}

std::string title(std::string_view displayName) {
    return "   Typtra keystroke report using " + std::string(displayName) + "\r\n\r\n";
}

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace process
