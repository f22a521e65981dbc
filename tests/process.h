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
    std::string preload;              // a library for LD_PRELOAD (POSIX)
    // Turns off address-space randomisation, so peak memory is the same from run to run (Linux).
    bool fixedLayout = false;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when a signal ended the process
    int signal = 0;
    long maxRssKiB = 0; // POSIX only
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

// The banner typvue writes on standard error before anything else.
extern const std::string banner;
std::string title(std::string_view displayName);
std::string upperAscii(std::string text);

// A scratch directory, removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Writes `bytes` to `name` inside the directory and returns the file's full path.
    std::string file(const std::string& name, std::string_view bytes) const;
};

} // namespace process
