// How fast expat itself lets an IDFX log be read: the same parser settings the reader uses, with
// nothing or only the reader's work behind it, in MB of XML a second. Beside `--json`'s own rate
// it shows how much of the time is expat's, how much the reader's and how much the analysis'.
//
//   typvue_idfx_floor [--runs N] [--block BYTES] MODE FILE
//     expat      expat alone, no handlers, fed from a block of ours (XML_Parse copies it)
//     inplace    expat alone, no handlers, read straight into expat's buffer (XML_ParseBuffer)
//     elements   expat in place with empty element handlers: the calls' own cost
//     reader     the reader: expat with its handlers, its records made and dropped
//     entries    the reader and the entries the analysis takes, no analysis
// Prints, for N runs (default 1), the best and median rate and what was read.
#include "log/idfx_entries.h"
#include "log/idfx_reader.h"
#include "platform/platform_io.h"

#include "log/idfx_expat.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t blockSize = 65536; // --block: the size of each read

// The reader's settings, with a document type declaration let through unremarked.
void XMLCALL onDoctype(void* /*data*/, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
                       const XML_Char* /*publicId*/, int /*hasInternalSubset*/) {}

XML_Parser makeParser() {
    return typvue::makeIdfxExpatParser(onDoctype);
}

struct Counted {
    unsigned long long elements = 0;
};

void XMLCALL onStart(void* data, const XML_Char* /*name*/, const XML_Char** /*attributes*/) {
    ++static_cast<Counted*>(data)->elements;
}

void XMLCALL onEnd(void* /*data*/, const XML_Char* /*name*/) {}

// The generated logs have no control references, but the samples' Backspaces do; expat alone
// refuses them, so the file must be one it takes.
unsigned long long expatFromBlock(int fd) {
    XML_Parser parser = makeParser();
    std::vector<char> block(blockSize);
    for (;;) {
        const typvue::ReadResult got = typvue::readFully(fd, block.data(), block.size());
        const bool last = got.got < block.size();
        if (XML_Parse(parser, block.data(), static_cast<int>(got.got), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            std::fprintf(stderr, "expat: %s at line %lu\n", XML_ErrorString(XML_GetErrorCode(parser)),
                         static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
            std::exit(1);
        }
        if (last) {
            break;
        }
    }
    const auto read = static_cast<unsigned long long>(XML_GetCurrentByteIndex(parser));
    XML_ParserFree(parser);
    return read;
}

unsigned long long expatInPlace(int fd, bool elements) {
    XML_Parser parser = makeParser();
    Counted counted;
    if (elements) {
        XML_SetUserData(parser, &counted);
        XML_SetElementHandler(parser, onStart, onEnd);
    }
    for (;;) {
        void* buffer = XML_GetBuffer(parser, static_cast<int>(blockSize));
        const typvue::ReadResult got = typvue::readFully(fd, static_cast<char*>(buffer), blockSize);
        const bool last = got.got < blockSize;
        if (XML_ParseBuffer(parser, static_cast<int>(got.got), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            std::fprintf(stderr, "expat: %s at line %lu\n", XML_ErrorString(XML_GetErrorCode(parser)),
                         static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
            std::exit(1);
        }
        if (last) {
            break;
        }
    }
    XML_ParserFree(parser);
    return counted.elements;
}

unsigned long long reader(int fd) {
    std::vector<char> block(blockSize);
    auto idfx = std::make_unique<typvue::IdfxReader>();
    idfx->fd = fd;
    idfx->block = block;
    typvue::IdfxRecord record;
    unsigned long long records = 0;
    while (typvue::readIdfxRecord(*idfx, record)) {
        ++records;
    }
    if (idfx->parser.status().error != typvue::IdfxError::none) {
        std::fprintf(stderr, "reader: %s\n", typvue::idfxErrorText(idfx->parser.status()).c_str());
        std::exit(1);
    }
    return records;
}

unsigned long long entries(int fd) {
    std::vector<char> block(blockSize);
    auto idfx = std::make_unique<typvue::IdfxEntries>();
    idfx->reader.fd = fd;
    idfx->reader.block = block;
    typvue::EntryHeader header;
    typvue::readEntryHeader(*idfx, header);
    typvue::Entry entry;
    unsigned long long count = 0;
    while (typvue::nextEntry(*idfx, entry)) {
        count += entry.text.size() + 1;
    }
    if (idfx->reader.parser.status().error != typvue::IdfxError::none) {
        std::fprintf(stderr, "entries: %s\n", typvue::idfxErrorText(idfx->reader.parser.status()).c_str());
        std::exit(1);
    }
    return count;
}

int usage() {
    std::fputs("usage: typvue_idfx_floor [--runs N] [--block BYTES] expat|inplace|elements|reader|entries FILE\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 1;
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        const std::string_view value = argv[at + 1];
        std::size_t number = 0;
        if (std::from_chars(value.data(), value.data() + value.size(), number).ec != std::errc{} || number == 0) {
            return usage();
        }
        if (std::strcmp(argv[at], "--runs") == 0) {
            runs = static_cast<int>(std::min<std::size_t>(number, 1000));
        } else if (std::strcmp(argv[at], "--block") == 0) {
            blockSize = std::clamp<std::size_t>(number, 4096, std::size_t{1} << 24U);
        } else {
            return usage();
        }
    }
    if (argc - at != 2) {
        return usage();
    }
    const std::string_view mode = argv[at];
    const char* path = argv[at + 1];
    if (mode != "expat" && mode != "inplace" && mode != "elements" && mode != "reader" && mode != "entries") {
        return usage();
    }
    std::vector<double> seconds;
    unsigned long long bytes = 0;
    unsigned long long result = 0;
    for (int run = 0; run < runs; ++run) {
        const typvue::OpenedFile opened = typvue::openLogFile(path);
        if (opened.fd < 0) {
            std::perror(path);
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        if (mode == "expat") {
            result = expatFromBlock(opened.fd);
        } else if (mode == "inplace" || mode == "elements") {
            result = expatInPlace(opened.fd, mode == "elements");
        } else if (mode == "reader") {
            result = reader(opened.fd);
        } else {
            result = entries(opened.fd);
        }
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        bytes = std::filesystem::file_size(path);
        typvue::closeLogFile(opened.fd);
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double best = sorted.front();
    const double median = sorted[sorted.size() / 2];
    std::printf("%s: %d runs, best %.0f MB/s (%.3f s), median %.0f MB/s (%.3f s), %llu bytes, result %llu\n",
                std::string(mode).c_str(), runs, static_cast<double>(bytes) / 1e6 / best, best,
                static_cast<double>(bytes) / 1e6 / median, median, bytes, result);
    return 0;
}
