// Writes the crafted seed logs of fuzz/corpus into the folder named on the command line, each
// aimed at one corner of the format; day1.log, the example log, is copied beside them.
//
//   typvue_make_seeds DIR
#include "log_bytes.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace support;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: typvue_make_seeds DIR\n", stderr);
        return 2;
    }
    const std::string header(sampleLog.substr(0, 16));
    const std::string esc = keystrokeEntry(1000000, 0x011B);
    const std::string hi = commentEntry(1000000, "Hi");
    const std::string cutHeader = logHeader(7, 3, 1995, 1000000, "").substr(0, 12);
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"empty", ""},
        {"header-only", header},
        {"small", std::string(sampleLog)},
        {"record-cut-after-6", header + esc + esc.substr(0, 10)},
        {"cut-in-tick-count", header + esc.substr(0, 2)},
        {"comment-length-0", header + commentEntry(0, "") + esc},
        {"creator-65535", cutHeader + le16(65535) + "creator text ends early"},
        {"comment-65535",
         header + le32(0) + le16(0x0100) + le16(65535) + std::string(6, '\0') + "comment ends early"},
        {"wide-fields", std::string(12, '\xFF') + le16(0) + le32(0xFFFFFFFF) + le16(1) +
                            std::string(2, '\0') + le16(0xFFFF) + std::string(4, '\0')},
    };
    for (const auto& seed : seeds) {
        std::ofstream(std::string(argv[1]) + "/" + seed.name, std::ios::binary)
            .write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
    }
    return 0;
}
