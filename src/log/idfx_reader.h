// The reader of IDFX keystroke logs, the XML of today's research keystroke loggers. It reads
// the file in blocks, through expat's push parser, and hands out one neutral record per meta
// entry and per event; the analysis never sees XML. It never prints and never loads the file
// whole: memory holds the parser's buffer of about a block, its state and the records of one
// block.
//
// What it takes beyond strict XML, because the loggers write it:
// - bytes before the first `<` (stray bytes before the XML declaration) are skipped and
//   counted; a UTF-8 byte-order mark is taken and not counted;
// - character references to the control characters XML 1.0 forbids (Backspace's `&#x8;`) in
//   element text are read as those characters.
// What it never does: read a DTD, an external entity or anything from the network. A document
// type declaration is refused at once, so no entity is ever expanded beyond XML's own five.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

enum class IdfxRecordKind : std::uint8_t {
    meta,        // a `<meta>` or `<session>` entry: key and value
    keyboard,    // a key: times, the virtual key, its value, the logger's position and length
    replacement, // a selection replaced: [start, end) removed, text put in
    insert,      // text put in at position without keystrokes: text is its `before`
};

struct IdfxRecord {
    IdfxRecordKind kind = IdfxRecordKind::meta;
    std::string id;         // the event's id attribute, as written
    std::uint64_t line = 0; // the line the entry or event starts on
    std::string key;        // meta: the entry's key; keyboard: the virtual key, "VK_BACK"
    std::string value;      // meta: the entry's value; keyboard: the text the key produced
    std::string text;       // replacement: newtext; insert: before
    std::optional<std::int64_t> startTime; // ms on the event clock; every keyboard event has it
    std::optional<std::int64_t> endTime;
    std::optional<std::int64_t> position;       // keyboard, insert: before the key
    std::optional<std::int64_t> documentLength; // keyboard: before the key, with the final mark
    std::optional<std::int64_t> start;          // replacement, both present
    std::optional<std::int64_t> end;

    bool operator==(const IdfxRecord&) const = default;
};

enum class IdfxError : std::uint8_t {
    none,
    notWellFormed, // expat's reason, at a line
    cutShort,      // the file ends inside the log
    noXml,         // not a single '<' in the file
    declaration,   // a document type declaration: refused, entities and all
    notALog,       // the root element is not <log>
    missingField,  // an event lacks a field it must have (detail names it)
    badNumber,     // a field that must be a number is not one (detail names it)
    readFailed,    // reading the file failed
    noMemory,      // the parser could not be made or grow
};

struct IdfxStatus {
    IdfxError error = IdfxError::none;
    std::uint64_t line = 0;     // where the error was found, in the file's own lines
    std::string detail;         // expat's reason, the root's name, or the field named
    std::string event;          // the event a missing or bad field belongs to, "event 12"
    std::uint64_t events = 0;   // complete events read, of every type
    std::uint64_t strayBytes = 0; // skipped before the XML began, the byte-order mark not counted
    bool byteOrderMark = false;
    std::uint64_t controlReferences = 0; // references to forbidden control characters taken
    // Events of types the reader has no record for, by type name ("" for none). At most
    // maxIgnoredTypes names: once all but one are taken, and for a name longer than 64 bytes,
    // the rest count under "…".
    std::map<std::string, std::uint64_t, std::less<>> ignoredEvents;
};

inline constexpr std::size_t maxIgnoredTypes = 64;

// The error as a message's words: "not well-formed XML at line 812: mismatched tag".
// Empty for none.
std::string idfxErrorText(const IdfxStatus& status);

// The push parser alone, fed bytes in pieces of any size: a file's blocks, or a test's.
class IdfxParser {
public:
    IdfxParser();
    ~IdfxParser();
    IdfxParser(const IdfxParser&) = delete;
    IdfxParser& operator=(const IdfxParser&) = delete;

    // Parses the next bytes; `last` says the file ends after them. Records completed go to
    // the back of `records`. Returns false once an error has been found (status() says which);
    // records before it are delivered, none after.
    bool feed(std::string_view bytes, bool last, std::vector<IdfxRecord>& records);
    // Reads the next block of `fd`, of block.size() bytes, and parses it as feed() does: once
    // the XML has begun, straight into the parser's own buffer, so no byte is copied. Returns
    // the bytes read; `ended` is set at the file's end, at a failed read and at an error.
    std::size_t read(int fd, std::span<char> block, std::vector<IdfxRecord>& records, bool& ended);
    // A read of the file failed: the log ends there, with that error.
    void readFailed();
    const IdfxStatus& status() const;

    struct State; // expat's handlers reach it through their user data

private:
    std::unique_ptr<State> state;
};

// Reads an IDFX log from a descriptor in blocks of the caller's buffer's size: through that
// buffer until the XML begins, then straight into the parser's.
struct IdfxReader {
    int fd = -1;
    std::span<char> block;
    IdfxParser parser;
    std::vector<IdfxRecord> ready;
    std::size_t readyAt = 0;
    bool ended = false;
    std::uint64_t bytesRead = 0;
};

// The next record, or false at the end of the log or at an error (the reader's
// parser.status() tells which). Records before an error are all delivered first.
bool readIdfxRecord(IdfxReader& reader, IdfxRecord& record);
// The next record left where it is, valid until the next read, or nullptr where
// readIdfxRecord would return false.
const IdfxRecord* peekIdfxRecord(IdfxReader& reader);

// A log is IDFX when its name ends in ".idfx" in any letter case, or when its first bytes,
// after a UTF-8 byte-order mark, are "<?xml" or "<log".
bool isIdfxLog(std::string_view fileName, std::string_view firstBytes);

} // namespace typvue
