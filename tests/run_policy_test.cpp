// The run policy both programs share, in this process: what the platform layer's opens
// return, how an output file replaces its target, which output is the log itself, and how
// file names are shown in messages.
#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "run/run_policy.h"
#include "temp_files.h"
#include "writers/control_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace typvue;
using namespace support;
namespace fs = std::filesystem;

TEST(Platform, OpenReturnsTheErrorWithTheDescriptor) {
    ScratchDir dir;
    const std::string log = dir.file("x.log", "bytes");
    fs::create_directory(dir.path + "/folder");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {log, 0},
        {dir.path + "/missing.log", ENOENT},
        {dir.path + "/folder", EISDIR},
        {dir.path + "/missing/x.log", ENOENT},
    };
    for (const auto& c : cases) {
        const OpenedFile opened = openLogFile(c.path.c_str());
        EXPECT_EQ(opened.error, c.error) << c.path;
        EXPECT_EQ(opened.fd >= 0, c.error == 0) << c.path;
        if (opened.fd >= 0) {
            closeLogFile(opened.fd);
        }
    }
    const OutputFile unwritable = openOutputFile((dir.path + "/missing/x.svg").c_str());
    EXPECT_EQ(unwritable.fd, -1);
    EXPECT_EQ(unwritable.error, ENOENT);
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"folder", "x.log"}));
}

#ifndef _WIN32
// With the standard descriptors closed, the lowest free descriptor is 0: a file opened there
// would take standard input's, output's or error's place.
TEST(Platform, NoOpenedFileTakesAStandardDescriptor) {
    ScratchDir dir;
    const std::string log = dir.file("x.log", "bytes");
    const std::string existing = dir.file("old.svg", "old");
    const std::string fresh = dir.path + "/new.svg";
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) {
        saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
        ASSERT_GE(saved[fd], 0);
    }
    for (int fd = 0; fd < 3; ++fd) {
        close(fd);
    }
    const OpenedFile opened = openLogFile(log.c_str());
    OutputFile replacing = openOutputFile(existing.c_str());
    OutputFile creating = openOutputFile(fresh.c_str());
    const int devNullFd = [] {
        OutputFile device = openOutputFile("/dev/null");
        const int fd = device.fd;
        (void)commitOutputFile(device);
        return fd;
    }();
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    EXPECT_GT(opened.fd, 2);
    EXPECT_GT(replacing.fd, 2);
    EXPECT_GT(creating.fd, 2);
    EXPECT_GT(devNullFd, 2);
    EXPECT_EQ(fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    closeLogFile(opened.fd);
    abandonOutputFile(replacing);
    abandonOutputFile(creating);
}

// Written beside the target, renamed over it when complete: until then the target is the old
// file, a hard link to the old file keeps it, and nothing else is left in the folder.
TEST(Platform, AnOutputFileReplacesItsTargetOnlyWhenCommitted) {
    ScratchDir dir;
    const std::string target = dir.file("g.svg", "old graph");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(link(target.c_str(), (dir.path + "/keep.svg").c_str()), 0);
    for (const bool commits : {false, true}) {
        OutputFile file = openOutputFile(target.c_str());
        ASSERT_GE(file.fd, 0);
        EXPECT_FALSE(file.tempPath.empty());
        ASSERT_EQ(writeFully(file.fd, "new graph", 9), WriteResult::written);
        EXPECT_EQ(readFile(target), "old graph");
        if (commits) {
            EXPECT_EQ(commitOutputFile(file), 0);
        } else {
            abandonOutputFile(file);
        }
        EXPECT_EQ(readFile(target), commits ? "new graph" : "old graph") << commits;
        EXPECT_EQ(readFile(dir.path + "/keep.svg"), "old graph") << commits;
        EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"g.svg", "keep.svg"})) << commits;
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << commits;
    }
}

TEST(Platform, ANewOutputFileGetsWhatTheUmaskLeaves) {
    ScratchDir dir;
    const std::string target = dir.path + "/new.svg";
    const mode_t previous = umask(027);
    OutputFile file = openOutputFile(target.c_str());
    umask(previous);
    ASSERT_GE(file.fd, 0);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(commitOutputFile(file), 0);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Through a symbolic link the link stays and the file it names gets the new contents.
TEST(Platform, AnOutputFileThroughALinkReplacesTheLinkedFile) {
    ScratchDir dir;
    const std::string real = dir.file("real.svg", "old");
    fs::create_symlink(real, dir.path + "/link.svg");
    OutputFile file = openOutputFile((dir.path + "/link.svg").c_str());
    ASSERT_GE(file.fd, 0);
    ASSERT_EQ(writeFully(file.fd, "new", 3), WriteResult::written);
    ASSERT_EQ(commitOutputFile(file), 0);
    EXPECT_TRUE(fs::is_symlink(dir.path + "/link.svg"));
    EXPECT_EQ(readFile(real), "new");
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"link.svg", "real.svg"}));
}

// A device or a FIFO is written in place: renaming over it would replace the device.
TEST(Platform, AnOutputDeviceOrFifoIsWrittenInPlace) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir.path + "/null");
    std::string arrived;
    std::thread reader([&] { arrived = readFile(fifo); });
    for (const std::string& path : {fifo, dir.path + "/null"}) {
        OutputFile file = openOutputFile(path.c_str());
        ASSERT_GE(file.fd, 0) << path;
        EXPECT_TRUE(file.tempPath.empty()) << path;
        EXPECT_EQ(writeFully(file.fd, "graph", 5), WriteResult::written) << path;
        EXPECT_EQ(commitOutputFile(file), 0) << path;
    }
    reader.join();
    EXPECT_EQ(arrived, "graph");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(dir.path + "/null"));
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"fifo", "null"}));
}

// A non-blocking log answers "try again" whenever the writer is slower than the reader; the
// reader waits for it rather than taking that for the log's end.
TEST(Platform, ANonBlockingLogIsReadToItsEnd) {
    std::string log(20000, '\0');
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i] = static_cast<char>(i * 7);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < log.size(); at += 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)writeFully(fds[1], log.data() + at, 1000);
        }
        close(fds[1]);
    });
    std::string got(log.size() + 1, '\0');
    const ReadResult result = readFully(fds[0], got.data(), got.size());
    writer.join();
    close(fds[0]);
    EXPECT_FALSE(result.failed);
    ASSERT_EQ(result.got, log.size());
    got.resize(result.got);
    EXPECT_EQ(got, log);
}

// The log itself is the same regular file by any name: a hard link, a symbolic link, an open
// descriptor. Another file, or a device that both name, is not.
TEST(RunPolicy, TheLogItselfIsTheSameRegularFileByAnyName) {
    ScratchDir dir;
    const std::string log = dir.file("x.log", "log");
    const std::string other = dir.file("y.log", "log");
    ASSERT_EQ(link(log.c_str(), (dir.path + "/hard.log").c_str()), 0);
    fs::create_symlink(log, dir.path + "/soft.log");
    const OpenedFile opened = openLogFile(log.c_str());
    ASSERT_GE(opened.fd, 0);
    const FileIdentity logId = identifyOpenFile(opened.fd);
    const struct {
        std::string output;
        bool itself;
    } cases[] = {
        {log, true},
        {dir.path + "/hard.log", true},
        {dir.path + "/soft.log", true},
        {other, false},
        {dir.path + "/missing.log", false},
        {"/dev/null", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTheLogItself(logId, identifyPath(c.output.c_str())), c.itself) << c.output;
    }
    const int appended = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_TRUE(isTheLogItself(logId, identifyOpenFile(appended)));
    close(appended);
    EXPECT_FALSE(isTheLogItself(identifyPath("/dev/null"), identifyPath("/dev/null")));
    EXPECT_FALSE(isTheLogItself(logId, identifyOpenFile(-1)));
    closeLogFile(opened.fd);
}
#endif

// A pending file replaces its target only when committed; going out of scope uncommitted, or
// a run ending at once, leaves the target as it was and nothing beside it.
TEST(PendingFile, CommitsOrCleansUpAfterItself) {
    ScratchDir dir;
    const std::string target = dir.file("out.html", "old");
    {
        PendingFile file(target.c_str());
        ASSERT_GE(file.fd(), 0);
        ASSERT_EQ(writeFully(file.fd(), "dropped", 7), WriteResult::written);
        EXPECT_EQ(namesIn(dir.path).size(), 2u) << "the temporary file beside the target";
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"out.html"});
    {
        PendingFile file(target.c_str());
        ASSERT_GE(file.fd(), 0);
        ASSERT_EQ(writeFully(file.fd(), "new", 3), WriteResult::written);
        EXPECT_EQ(file.commit(), 0);
    } // committed: the destructor leaves it
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"out.html"});
    // What a signal handler or the out-of-memory handler does: every pending file's temporary
    // file goes, and its owner's own clean-up afterwards is harmless.
    {
        PendingFile first(target.c_str());
        PendingFile second((dir.path + "/other.svg").c_str());
        ASSERT_GE(first.fd(), 0);
        ASSERT_GE(second.fd(), 0);
        EXPECT_EQ(namesIn(dir.path).size(), 3u);
        removePendingFiles();
        EXPECT_NE(second.commit(), 0) << "its file is gone";
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"out.html"});
    // A file that cannot be made says why, and commits nothing.
    PendingFile missing((dir.path + "/no/such/folder.svg").c_str());
    EXPECT_EQ(missing.fd(), -1);
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_NE(missing.commit(), 0);
}

// One check for every run: an output that is one of the logs, by identity, names the output,
// or the log when the output is standard output; a device or an unknown file is no log.
TEST(RunPolicy, OutputsSpareTheLogsUnlessOneIsALog) {
    const FileIdentity a{.known = true, .kind = FileKind::regular, .device = 1, .file = 10};
    const FileIdentity b{.known = true, .kind = FileKind::regular, .device = 1, .file = 11};
    const FileIdentity sameNumberOtherDevice{.known = true, .kind = FileKind::regular, .device = 2, .file = 10};
    const FileIdentity device{.known = true, .kind = FileKind::device, .device = 0, .file = 5};
    const FileIdentity unknown{};
    const RunFile logs[] = {{"x.log", a}, {"-", b}, {"null", device}, {"gone", unknown}};
    const struct {
        std::vector<RunFile> outputs;
        bool spared;
        std::string_view named;
    } cases[] = {
        {{}, true, ""},
        {{{"-", sameNumberOtherDevice}}, true, ""},
        {{{"-", device}}, true, ""},
        {{{"-", unknown}}, true, ""},
        {{{"-", a}}, false, "x.log"},
        {{{"-", b}}, false, "-"}, // standard input is a log like any other
        {{{"g.svg", sameNumberOtherDevice}, {"p.html", a}}, false, "p.html"},
        {{{"-", sameNumberOtherDevice}, {"hard.log", b}}, false, "hard.log"},
    };
    for (const auto& c : cases) {
        const OwnOutputCheck check = outputsSpareTheLogs(logs, c.outputs);
        EXPECT_EQ(check.spared, c.spared) << c.named;
        EXPECT_EQ(check.named, c.named);
    }
    EXPECT_TRUE(outputsSpareTheLogs({}, std::vector<RunFile>{{"-", a}}).spared);
}

TEST(ControlPictures, ControlBytesInANameAreShownAsTheirPictures) {
    const struct {
        std::string_view bytes;
        std::string_view shown;
    } cases[] = {
        {"day1.log", "day1.log"},
        {"a\nb.log", "a\u240Ab.log"},
        {"\x1B[2J", "\u241B[2J"},
        {std::string_view("\0x", 2), "\u2400x"},
        {"\x1F\x20\x7E\x7F", "\u241F ~\u2421"},
        {"\r\t", "\u240D\u2409"},
        // Bytes above DEL are left for the terminal's own encoding: UTF-8 and Latin-1 alike.
        {"caf\xC3\xA9 \xE9\x80\xFF", "caf\xC3\xA9 \xE9\x80\xFF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withControlPictures(c.bytes), c.shown) << c.shown;
    }
}

} // namespace
