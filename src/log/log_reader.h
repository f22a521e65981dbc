// The one reader of keystroke logs: it owns the format, hands out complete entries and never
// prints.
#pragma once

#include "log/entry.h"
#include "log/log_records.h"

#include <array>
#include <cstdint>
#include <span>

namespace typvue {

struct LogReader {
    int fd = -1;
    // Bytes the fields have taken from the file so far.
    std::uint64_t bytesConsumed = 0;
    // A read failed with an error. The log ends there for good: no further read is asked
    // for, and every later field delivers nothing.
    bool failed = false;
    // Empty: every field is its own read request, so a piped log is handled entry by entry as
    // it arrives. Otherwise the file is read in blocks of this buffer's size and the fields
    // are taken from it.
    std::span<char> block;
    std::size_t blockAt = 0;
    std::size_t blockEnd = 0;
    bool blockEnded = false;
    // The one buffer every text is read into; a text is valid until the next read.
    std::array<char, maxTextLength> text{};
};

// Reads the whole header, creator text included. Fields the file does not supply are zero.
void readHeader(LogReader& reader, LogHeader& header);

// Reads the next entry: its tick count, its record and, for a comment, the text after it.
// Returns the number of record bytes the file delivered: 0 at the end of the log, 1 to 9 for
// a record cut short, which is still an entry. Bytes a short read leaves out are zero.
std::size_t readEntry(LogReader& reader, LogEntry& entry);

// A Typtra log as a source of the entries every reader hands out.
struct TyptraEntries {
    LogReader& reader;
    LogEntry record;
    const KeyAction* actions = keyActions();
};

// The header as an entry header; its creator is held by the reader until its next read.
void readEntryHeader(TyptraEntries& source, EntryHeader& header);

// The next entry, or false at the log's end. A record cut short is still an entry.
inline bool nextEntry(TyptraEntries& source, Entry& entry) {
    if (readEntry(source.reader, source.record) == 0) {
        return false;
    }
    entry.tickCount = source.record.tickCount;
    if (isComment(source.record)) {
        entry.kind = EntryKind::comment;
        entry.text = source.record.commentText;
        return true;
    }
    entry.kind = EntryKind::keystroke;
    entry.key = source.record.record.keyWord;
    entry.action = source.actions[entry.key];
    return true;
}

} // namespace typvue
