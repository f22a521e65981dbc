// An IDFX log as a source of the entries every reader hands out: the reader's records turned
// into keystrokes and placed text. A keyboard event and the replacement that follows it are one
// entry; a Delete followed by the replacement of just the character after the cursor, with no
// new text, is that Delete alone; an insert event is placed text at the first key's time; a
// VK_V whose value is longer than one character is a paste. What a key types is its value.
#pragma once

#include "log/entry.h"
#include "log/idfx_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace typvue {

struct IdfxEntries {
    IdfxReader reader;
    // The records read ahead: the first events, until the first key's time is known, and the
    // record after a key, which may be its replacement.
    std::vector<IdfxRecord> ahead;
    std::size_t aheadAt = 0;
    bool readerDone = false;
    IdfxRecord record;
    LoggedEdit logged;
    std::string text; // the entry's text in the log's characters
    // The log's characters, given bytes as they come.
    CharacterTable characters = unicodeCharacters();
    std::optional<std::int64_t> firstKeyTime;
    // The header's texts, held until the log is read.
    std::string creator;
    std::string participant;
    std::string language;
    std::uint64_t entries = 0;
};

// Reads the meta entries before the first event.
void readEntryHeader(IdfxEntries& source, EntryHeader& header);
// The next entry, or false at the log's end or at an error (source.reader.parser.status()).
bool nextEntry(IdfxEntries& source, Entry& entry);

// A time of the event clock as a tick count: the clock's reading, which an IDFX log gives in
// milliseconds since the logger's clock began; cut to 32 bits (49 days of milliseconds).
std::uint32_t idfxTickCount(std::int64_t milliseconds);

} // namespace typvue
