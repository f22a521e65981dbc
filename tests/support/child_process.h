// Runs a built program as a child process, with its standard descriptors wired as a test
// needs them and both output channels captured byte for byte. The end-to-end tests share
// this one copy of the pipe, fork and capture plumbing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process {

struct Launch {
    std::vector<std::string> args; // after the program name
    std::string cwd;               // empty: the test's own
    std::string program = TYPVUE_PATH;
    std::vector<std::string> wrapper; // a command that runs the program, e.g. setpriv ...
    bool ignoreSigpipe = false;       // the program starts with SIGPIPE ignored (POSIX)
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when a signal ended the process
    int signal = 0;
};

// A process id on POSIX, a process handle on Windows; 0 when it could not start.
using Child = std::intptr_t;

inline constexpr int closedFd = -1;
inline constexpr int captureFd = -2;

// `outFd` closedFd starts the child with standard output closed (POSIX). Every other
// descriptor of the test stays out of the child, close-on-exec or not inheritable.
Child spawn(const Launch& launch, int inFd, int outFd, int errFd);
RunResult finish(Child child);

// How a run's standard descriptors are set up.
struct Channels {
    // Fed to standard input through a pipe, then closed; none: the null device.
    std::optional<std::string> input;
    bool slowInput = false; // fed with feedSlowly, as a slow writer would
    // captureFd: into RunResult; closedFd: closed; otherwise a descriptor the test owns.
    int out = captureFd;
    int err = captureFd;
};
RunResult run(const Launch& launch, const Channels& channels);
// Standard input from the null device; standard output captured unless another descriptor
// is given.
RunResult run(const Launch& launch, int outFd = captureFd);

// Both ends close-on-exec, so a child holds only the end spawn hands it.
struct Pipe {
    int read = -1;
    int write = -1;
};
// {-1, -1} when the system refuses.
Pipe makePipe();

// The null device, open for reading and writing, close-on-exec.
int openNullDevice();

// Files that take a child's standard output and error, read back once it has ended.
struct Capture {
    std::string outPath;
    std::string errPath;
    int out = -1;
    int err = -1;
};
Capture startCapture();
// Waits for `child`, then fills in what it wrote and removes the files.
RunResult finishCapture(Child child, Capture& capture);

// Everything `fd` delivers until its end.
std::string readToEnd(int fd);

// Writes `bytes` into `fd` in pieces of 1 to 7 bytes with short pauses, then closes it.
void feedSlowly(int fd, std::string_view bytes);

// The banner typvue writes on standard error before anything else.
extern const std::string banner;
std::string title(std::string_view displayName);
std::string upperAscii(std::string text);

} // namespace process
