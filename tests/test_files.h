// Shared by the tests: temporary files, and builders for log bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_files {

// A fresh path in the temporary directory; the file is removed when the test binary exits
// only if the test removes it, so names are unique per process and call.
std::string tempPath(std::string_view stem);
std::string writeTempFile(std::string_view bytes);
std::string readFile(const std::string& path);
// Creates or truncates `path` for writing and returns its descriptor.
int createFile(const std::string& path);
void closeFile(int fd);

// The time of day of `tickCount` by exact integer arithmetic:
// hundredths since midnight = floor(tickCount * 100 / 18.20648193).
std::string exactTimeText(std::uint32_t tickCount);

std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string logHeader(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                      std::uint32_t startTicks, std::string_view creator);
std::string keystrokeEntry(std::uint32_t tickCount, std::uint16_t keyWord);
std::string commentEntry(std::uint32_t tickCount, std::string_view text);

// The small complete log used throughout: created 03/07/1995 at 1,000,000 ticks by "AB",
// then Esc at 1,000,000 ticks and the comment "Hi".
inline constexpr std::string_view sampleLog{"\x07\x00\x03\x00\xCB\x07\x00\x00"
                                            "\x40\x42\x0F\x00"
                                            "\x02\x00"
                                            "AB"
                                            "\x40\x42\x0F\x00"
                                            "\x00\x00\x00\x00\x1B\x01\x00\x00\x00\x00"
                                            "\x40\x42\x0F\x00"
                                            "\x00\x01\x02\x00\x00\x00\x00\x00\x00\x00"
                                            "Hi",
                                            46};

// The report body (everything after the title block) that the sample log must produce.
inline constexpr std::string_view columnLines =
    "   Keystroke                     Scan Code      ASCII Value       Time       \r\n"
    "   ---------                     ---------      -----------       -----------\r\n\r\n";
std::string sampleReportBody();

// A keystroke line assembled from its columns: name padded to 24 from column 3, scan code at
// 36, ASCII value at 52, time at 66, blanks elsewhere.
std::string keyLine(std::string_view name, std::string_view scanCode, std::string_view ascii,
                    std::string_view time);

} // namespace testing_files
