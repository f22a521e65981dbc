// The cost floor of a typvue run: the same read and write requests, in the same order and
// sizes, on the same descriptors, but nothing computed between them. Keys are not named,
// numbers not formatted, times not rendered; every line is written from a blank buffer.
//
//   typvue_baseline LOGFILE
#include "log_bytes.h"
#include "platform/platform_io.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

namespace layout = support::layout;
using support::le16At;
using typvue::writeFully;

std::size_t readFully(int fd, char* buffer, std::size_t length) {
    return typvue::readFully(fd, buffer, length).got;
}

std::array<char, 65535> text{};
const std::array<char, 77> blanks = [] {
    std::array<char, 77> b{};
    b.fill(' ');
    return b;
}();

void put(int fd, std::size_t length) {
    if (length > 0) {
        writeFully(fd, blanks.data(), length);
    }
}

void newlines(int fd, int count) {
    for (int i = 0; i < count; ++i) {
        writeFully(fd, "\r\n", 2);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Banner: title, two notice lines, as typvue writes them.
    newlines(2, 1);
    put(2, 21);
    newlines(2, 1);
    put(2, 13);
    newlines(2, 1);
    put(2, 54);
    newlines(2, 3);
    if (argc < 2) {
        return 2;
    }
    const int fd = typvue::openLogFile(argv[1]).fd;
    if (fd < 0) {
        return 1;
    }
    put(1, 33);
    writeFully(1, argv[1], std::strlen(argv[1]));
    newlines(1, 2);

    put(1, 18);
    std::array<char, 14> header{};
    readFully(fd, header.data(), layout::dateWordsBytes);
    readFully(fd, header.data() + 8, layout::startTicksBytes);
    readFully(fd, header.data() + 12, layout::creatorLengthBytes);
    const unsigned creatorLength = le16At(header.data() + 12);
    if (creatorLength > 0) {
        writeFully(1, text.data(), readFully(fd, text.data(), creatorLength));
    }
    put(1, 4);
    put(1, 10);
    put(1, 4);
    put(1, 11);
    newlines(1, 3);
    put(1, 77);
    newlines(1, 1);
    put(1, 77);
    newlines(1, 2);

    std::array<char, 14> entry{};
    for (;;) {
        entry.fill(0);
        readFully(fd, entry.data(), layout::tickCountBytes);
        const char* record = entry.data() + layout::tickCountBytes;
        if (readFully(fd, entry.data() + layout::tickCountBytes, layout::recordBytes) == 0) {
            break;
        }
        if (le16At(record + layout::recordKindAt) == layout::commentKind) {
            newlines(1, 1);
            const unsigned length = le16At(record + layout::commentLengthAt);
            const std::size_t got = length > 0 ? readFully(fd, text.data(), length) : 0;
            put(1, 13);
            if (got > 0) {
                writeFully(1, text.data(), got);
            }
            newlines(1, 2);
            continue;
        }
        put(1, 77);
        newlines(1, 1);
    }
    typvue::closeLogFile(fd);
    return 0;
}
