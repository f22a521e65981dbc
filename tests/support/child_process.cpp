#include "child_process.h"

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

int openNullDevice() {
#ifdef _WIN32
    return _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
#else
    return open("/dev/null", O_RDWR | O_CLOEXEC);
#endif
}

Pipe makePipe() {
    int fds[2] = {-1, -1};
#ifdef _WIN32
    if (_pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
        return {};
    }
#else
    if (pipe(fds) != 0) {
        return {};
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
    return {fds[0], fds[1]};
}

std::string readToEnd(int fd) {
    std::string all;
    char buffer[65536];
    for (;;) {
#ifdef _WIN32
        const int n = _read(fd, buffer, sizeof buffer);
#else
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (n <= 0) {
            return all;
        }
        all.append(buffer, static_cast<std::size_t>(n));
    }
}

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
    // Wine, on a machine busy with other tests, now and then fails to start a process that
    // starts on the next try; a start that fails every time is still reported.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; ++attempt) {
        if (attempt > 0) {
            Sleep(static_cast<DWORD>(100 * attempt));
        }
        started = CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 nullptr, launch.cwd.empty() ? nullptr : launch.cwd.c_str(), &startup,
                                 &info) != 0;
    }
    if (!started) {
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
        // Set either way: the test process ignores SIGPIPE while it feeds a pipe, and an
        // ignored signal stays ignored across exec.
        signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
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

Capture startCapture() {
    Capture c{support::tempPath("stdout"), support::tempPath("stderr")};
    c.out = support::createFile(c.outPath);
    c.err = support::createFile(c.errPath);
    return c;
}

RunResult finishCapture(Child child, Capture& capture) {
    RunResult r = finish(child);
    for (int* fd : {&capture.out, &capture.err}) {
        if (*fd >= 0) {
            support::closeFile(*fd);
            *fd = -1;
        }
    }
    r.out = support::readFile(capture.outPath);
    r.err = support::readFile(capture.errPath);
    std::error_code ignored;
    fs::remove(capture.outPath, ignored);
    fs::remove(capture.errPath, ignored);
    return r;
}

namespace {

// Writes all of `bytes`, or as much as the reader takes before it goes away.
void feed(int fd, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
#ifdef _WIN32
        const int n = _write(fd, bytes.data() + at, static_cast<unsigned>(bytes.size() - at));
#else
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (n <= 0) {
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    support::closeFile(fd);
}

} // namespace

RunResult run(const Launch& launch, const Channels& channels) {
    Capture capture = startCapture();
    const int nullDevice = openNullDevice();
    Pipe input;
    if (channels.input) {
#ifndef _WIN32
        // A program that stops reading early must fail this process' write, not kill it.
        signal(SIGPIPE, SIG_IGN);
#endif
        input = makePipe();
    }
    const int in = channels.input ? input.read : nullDevice;
    const int out = channels.out == captureFd ? capture.out : channels.out;
    const int err = channels.err == captureFd ? capture.err : channels.err;
    const Child child = spawn(launch, in, out, err);
    if (channels.input) {
        support::closeFile(input.read);
        if (channels.slowInput) {
            feedSlowly(input.write, *channels.input);
        } else {
            feed(input.write, *channels.input);
        }
    }
    RunResult r = finishCapture(child, capture);
    support::closeFile(nullDevice);
    if (channels.out != captureFd) {
        r.out.clear();
    }
    if (channels.err != captureFd) {
        r.err.clear();
    }
    return r;
}

RunResult run(const Launch& launch, int outFd) {
    Channels channels;
    channels.out = outFd;
    return run(launch, channels);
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
