// Runs the built typvue as a child process, with its standard descriptors wired as a test
// needs them and both output channels captured byte for byte.
#pragma once

#include <cstdint>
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

// A process id on POSIX, a process handle on Windows.
using Child = std::intptr_t;

inline constexpr int closedFd = -1;
inline constexpr int captureFd = -2;

// `outFd` closedFd starts the child with standard output closed (POSIX).
Child spawn(const Launch& launch, int inFd, int outFd, int errFd);
RunResult finish(Child child);
// Standard input from /dev/null; standard output captured unless another descriptor is given.
RunResult run(const Launch& launch, int outFd = captureFd);

// Writes `bytes` into `fd` in pieces of 1 to 7 bytes with short pauses, then closes it.
void feedSlowly(int fd, std::string_view bytes);

// The banner typvue writes on standard error before anything else.
extern const std::string banner;
std::string title(std::string_view displayName);
std::string upperAscii(std::string text);

} // namespace process
