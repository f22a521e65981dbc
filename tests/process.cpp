#include "process.h"

#include "test_files.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process {

namespace fs = std::filesystem;

const std::string banner = "\r\nTyptra report utility\r\nVersion " TYPVUE_VERSION
                           "\r\nCopyright (c) the Typtra project. All rights reserved.\r\n\r\n\r\n";

pid_t spawn(const Launch& launch, int inFd, int outFd, int errFd) {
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
        if (launch.fixedLayout) {
            personality(ADDR_NO_RANDOMIZE);
        }
        if ((!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) || dup2(inFd, 0) < 0 ||
            dup2(errFd, 2) < 0 || (outFd == closedFd ? close(1) : dup2(outFd, 1)) < 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

RunResult finish(pid_t pid) {
    RunResult r;
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    if (WIFEXITED(raw)) {
        r.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        r.signal = WTERMSIG(raw);
    }
    r.maxRssKiB = usage.ru_maxrss;
    return r;
}

RunResult run(const Launch& launch, int outFd) {
    const std::string outPath = testing_files::tempPath("stdout");
    const std::string errPath = testing_files::tempPath("stderr");
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = outFd == captureFd ? testing_files::createFile(outPath) : outFd;
    const int err = testing_files::createFile(errPath);
    RunResult r = finish(spawn(launch, in, out, err));
    close(in);
    close(err);
    if (outFd == captureFd) {
        close(out);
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
    const fs::path p = fs::path(path) / name;
    fs::create_directories(p.parent_path());
    const int fd = testing_files::createFile(p.string());
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written ? p.string() : std::string();
}

} // namespace process
