#include "process.h"

#include "test_files.h"

#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/personality.h>
#endif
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
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    if (!launch.preload.empty()) {
        environment.push_back("LD_PRELOAD=" + launch.preload);
    }
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
#ifdef __linux__
        if (launch.fixedLayout) {
            personality(ADDR_NO_RANDOMIZE);
        }
#endif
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
    int raw = 0;
    rusage usage{};
    wait4(static_cast<pid_t>(child), &raw, 0, &usage);
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    }
    r.maxRssKiB = usage.ru_maxrss;
    return r;
}

#endif

RunResult run(const Launch& launch, int outFd) {
    const std::string outPath = testing_files::tempPath("stdout");
    const std::string errPath = testing_files::tempPath("stderr");
    const int in = openNullInput();
    const int out = outFd == captureFd ? testing_files::createFile(outPath) : outFd;
    const int err = testing_files::createFile(errPath);
    RunResult r = finish(spawn(launch, in, out, err));
    testing_files::closeFile(in);
    testing_files::closeFile(err);
    if (outFd == captureFd) {
        testing_files::closeFile(out);
        r.out = testing_files::readFile(outPath);
        fs::remove(outPath);
    }
    r.err = testing_files::readFile(errPath);
    fs::remove(errPath);
    return r;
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

ScratchDir::ScratchDir() : path(testing_files::tempPath("dir")) {
    fs::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ScratchDir::file(const std::string& name, std::string_view bytes) const {
    const std::string full = path + "/" + name;
    fs::create_directories(fs::path(full).parent_path());
    // Opened by its narrow name, which the C runtime reads in the process code page (UTF-8),
    // as typvue does; a filesystem::path would convert the name by other rules on Windows.
    std::ofstream(full, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

} // namespace process
