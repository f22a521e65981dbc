/*
 * Builds log files byte by byte and the report text expected from them, next to the temporary file
 * helpers that put such bytes on disk. The log builders all rest on le16, so every number is
 * stored low byte first whatever the host's byte order. A log is a logHeader followed by entries,
 * joined by plain string concatenation. The expected text is made from keyLine and fixed strings,
 * independently of the program under test.
 */
#include "test_files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace testing_files {

std::string tempPath(std::string_view stem) {
    // Test processes run side by side, and std::random_device is not random on every C
    // runtime, so the process id keeps their names apart.
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    std::ostringstream name;
    name << "typvue-" << stem << '-' << pid << '-' << salt << '-' << counter++;
    return (std::filesystem::temp_directory_path() / name.str()).string();
}

std::string writeTempFile(std::string_view bytes) {
    const std::string path = tempPath("log");
    // Binary mode keeps Windows from turning each 0x0A byte of the log into two bytes.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

int createFile(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
}

void closeFile(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

std::string exactTimeText(std::uint32_t tickCount) {
    // Scaling 100 / 18.20648193 by 10^8 leaves only integers, and the product needs 64 bits. For
    // 1,000,000 ticks it gives 5,492,549 hundredths: 54,925 seconds and 49, or 15:15:25.49. Hours
    // are not wrapped at 24.
    const std::uint64_t hundredths = std::uint64_t{tickCount} * 10000000000ULL / 1820648193ULL;
    const std::uint64_t s = hundredths / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(s / 3600),
                  static_cast<unsigned>(s % 3600 / 60), static_cast<unsigned>(s % 60),
                  static_cast<unsigned>(hundredths % 100));
    return text;
}

std::string le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Low half first: 1,000,000 is 0x000F4240 and becomes 40 42 0F 00.
std::string le32(std::uint32_t value) {
    return le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           le16(static_cast<std::uint16_t>(value >> 16));
}

// Fourteen fixed bytes, then the creator, whose length is stored in 16 bits and so must not exceed
// 65,535.
std::string logHeader(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                      std::uint32_t startTicks, std::string_view creator) {
    return le16(day) + le16(month) + le16(year) + le16(0) + le32(startTicks) +
           le16(static_cast<std::uint16_t>(creator.size())) + std::string(creator);
}

// Fourteen bytes in all. The zero word after the ticks is where commentEntry puts 0x0100. The key
// word holds the scan code high and the ASCII value low: Esc is 0x011B, stored as 1B 01.
std::string keystrokeEntry(std::uint32_t tickCount, std::uint16_t keyWord) {
    return le32(tickCount) + le16(0) + le16(0) + le16(keyWord) + std::string(4, '\0');
}

// The same fourteen-byte layout as a keystroke, with the text's length in the word after 0x0100
// and the text itself following the fixed part.
std::string commentEntry(std::uint32_t tickCount, std::string_view text) {
    return le32(tickCount) + le16(0x0100) + le16(static_cast<std::uint16_t>(text.size())) +
           std::string(6, '\0') + std::string(text);
}

// The name must be at most 24 characters, or the unsigned padding count wraps. The later columns
// line up only for three-character codes such as "01h": 3 + 24 + 9 = 36, 36 + 3 + 13 = 52, 52 + 3
// + 11 = 66.
std::string keyLine(std::string_view name, std::string_view scanCode, std::string_view ascii,
                    std::string_view time) {
    return "   " + std::string(name) + std::string(24 - name.size(), ' ') + std::string(9, ' ') +
           std::string(scanCode) + std::string(13, ' ') + std::string(ascii) +
           std::string(11, ' ') + std::string(time);
}

// Must stay in step with sampleLog: its date, creator, key and comment are spelled out here, and
// the time is what exactTimeText gives for its 1,000,000 ticks.
std::string sampleReportBody() {
    return "   Log created by AB on 03/07/1995 at 15:15:25.49\r\n\r\n\r\n" +
           std::string(columnLines) + keyLine("Esc", "01h", "1Bh", "15:15:25.49") + "\r\n" +
           "\r\n   Comment:  Hi\r\n\r\n";
}

} // namespace testing_files
