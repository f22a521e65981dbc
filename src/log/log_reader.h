// Sequential reader of a keystroke log. It reads, never prints.
#pragma once

#include "log/log_records.h"

#include <cstdint>

namespace typvue {

struct LogReader {
    int fd = -1;
    // Bytes delivered by the file so far.
    std::uint64_t bytesConsumed = 0;
};

// Reads the whole header, creator text included. Fields the file does not supply are zero.
// The caller releases header.creatorText.
void readHeader(LogReader& reader, LogHeader& header);

// Reads the next entry's tick count and record. Returns the number of record bytes the file
// delivered: 0 at the end of the log, 1 to 9 for a record cut short (still an entry).
std::size_t readEntry(LogReader& reader, LogEntry& entry);

// Reads the comment text that follows a comment record. The caller releases it.
LogText readCommentText(LogReader& reader, std::uint16_t commentLength);

void releaseText(LogText& text);

} // namespace typvue
