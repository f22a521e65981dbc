/*
 * Gives a log its reader and then answers questions about it without the caller knowing the
 * format. startInput fills one of the two pointers in the LogInput. The functions after it test
 * `idfx` and otherwise dereference `typtra`, so startInput has to run before them. inputFailed and
 * inputMessages report the state the reader has reached, so they speak for the whole log once it
 * has been read.
 */
#include "stats/log_input.h"

#include "platform/platform_io.h"
#include "stats/stats_messages.h"
#include "stats/study_run.h"

#include <array>

namespace typvue {

namespace {

constexpr std::array<std::pair<std::string_view, LogFormat>, 2> formatNames{{
    {"typtra", LogFormat::typtra},
    {"idfx", LogFormat::idfx},
}};

// 2630 as "2,630".
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so a new comma does not shift the places still to come: 1234567 gets
    // one at 4, then at 1, and gives "1,234,567". Stopping at 3 keeps "999" bare and the unsigned
    // `at` from wrapping.
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

} // namespace

std::optional<LogFormat> logFormatNamed(std::string_view name) {
    for (const auto& [formatName, format] : formatNames) {
        if (formatName == name) {
            return format;
        }
    }
    return std::nullopt;
}

void startInput(LogInput& input, int fd, std::span<char> block, std::optional<LogFormat> format,
                std::string_view name) {
    // The first block is read to look at it unless the name or the command line decides; it is
    // then the reader's first block, so nothing is read twice and a pipe loses nothing.
    std::size_t got = 0;
    bool readFailed = false;
    bool peeked = false;
    if (!format) {
        // The name is tried alone first: when it settles the format, nothing is read here.
        format = isIdfxLog(name, {}) ? LogFormat::idfx : std::optional<LogFormat>{};
    }
    if (!format) {
        const ReadResult read = readFully(fd, block.data(), block.size());
        got = read.got;
        readFailed = read.failed;
        peeked = true;
        format = isIdfxLog({}, {block.data(), got}) ? LogFormat::idfx : LogFormat::typtra;
    }
    if (*format == LogFormat::idfx) {
        input.idfx = std::make_unique<IdfxEntries>();
        IdfxReader& reader = input.idfx->reader;
        reader.fd = fd;
        reader.block = block;
        if (peeked) {
            reader.bytesRead = got;
            const bool last = got < block.size();
            if (readFailed) {
                // What came before the failure is still parsed, with `last` false because the log
                // was cut off rather than ended; the failure is recorded after it.
                reader.parser.feed({block.data(), got}, false, reader.ready);
                reader.parser.readFailed();
                reader.ended = true;
            } else if (!reader.parser.feed({block.data(), got}, last, reader.ready) || last) {
                reader.ended = true;
            }
        }
        return;
    }
    input.typtra = std::make_unique<LogReader>();
    LogReader& reader = *input.typtra;
    reader.fd = fd;
    reader.block = block;
    if (peeked) {
        reader.blockEnd = got;
        // A failed read ends the block as a short one does; `failed` tells the two apart.
        reader.blockEnded = got < block.size() || readFailed;
        reader.failed = readFailed;
    }
}

EntrySource entrySource(const LogInput& input) {
    if (input.idfx) {
        return *input.idfx;
    }
    return *input.typtra;
}

bool inputFailed(const LogInput& input) {
    if (input.idfx) {
        return input.idfx->reader.parser.status().error != IdfxError::none;
    }
    return input.typtra->failed;
}

std::uint64_t inputBytesRead(const LogInput& input) {
    return input.idfx ? input.idfx->reader.bytesRead : input.typtra->bytesConsumed;
}

std::string inputMessages(const LogInput& input, const std::string& path) {
    if (!input.idfx) {
        return input.typtra->failed ? messageText(Message::readFailed, {quotedName(path)}) : std::string();
    }
    const IdfxStatus& status = input.idfx->reader.parser.status();
    std::string said;
    // The two messages are independent: a log can have both, the stray bytes said first.
    if (status.strayBytes > 0) {
        said += messageText(Message::bytesSkipped, {quotedName(path), std::to_string(status.strayBytes),
                                                    status.strayBytes == 1 ? "byte" : "bytes"});
    }
    if (status.error != IdfxError::none) {
        said += messageText(Message::idfxError, {quotedName(path), idfxErrorText(status), grouped(status.events)});
    }
    return said;
}

} // namespace typvue
