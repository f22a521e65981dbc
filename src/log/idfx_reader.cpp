// The bytes go through three stages before a record comes out:
// 1. the prologue: a byte-order mark and any stray bytes before the first `<` are dropped;
// 2. the reference rewriter, in expat's own buffer, which the file is read into (a block
//    comes from the caller only before the XML begins, or in a test's pieces): a character
//    reference to a control character XML forbids
//    (`&#x8;`, `&#8;`, `&#x08;` ...) in element text or an attribute becomes a reference of
//    the same length to a tab, and its offset is kept; the text handler turns the tab found
//    at exactly that offset back into the control character. Comments, CDATA sections and
//    processing instructions are left alone, since a reference there is no reference;
//    The same pass takes out the white space that stands between two pieces of markup
//    around a line end ('>', then white space with a line end in it, then '<'): the
//    indentation between elements, a third of a log's bytes. Expat would tokenize, account
//    for and count the lines of every byte of it, though no handler wants it. Each gap taken
//    is kept, as expat would report its text, with where it stood and its line ends, so a
//    field whose text held it gets it back and every line is the file's own;
// 3. expat, whose handlers only record fields into the event being read.
#include "log/idfx_reader.h"

#include "log/idfx_expat.h"
#include "platform/platform_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <span>

namespace typvue {

namespace {

// One row per error: its words, with the line, the reason (expat's, or the field named) and
// the event filled in.
struct IdfxErrorRow {
    IdfxError error;
    // cppcheck-suppress unusedStructMember
    std::string_view words;
};

constexpr std::array<IdfxErrorRow, 9> idfxErrorTable{{
    {IdfxError::notWellFormed, "not well-formed XML at line {line}: {reason}"},
    {IdfxError::cutShort, "the log is cut short at line {line}"},
    {IdfxError::noXml, "not an IDFX log: no XML in it"},
    {IdfxError::declaration, "a document type declaration at line {line}, refused: IDFX has none"},
    {IdfxError::notALog, "not an IDFX log: the root element is {reason}, not <log>"},
    {IdfxError::missingField, "{event} at line {line} has no {reason}"},
    {IdfxError::badNumber, "{event} at line {line}: its {reason} is not a number"},
    {IdfxError::readFailed, "the file could not be read after line {line}"},
    {IdfxError::noMemory, "out of memory in the XML parser at line {line}"},
}};

// A reference longer than this is not rewritten (expat then refuses it): with leading zeros
// XML allows any length, and the rewriter must look ahead a bounded number of bytes.
constexpr std::size_t maxReferenceLength = 12;
// What the rewriter holds back from a piece so a pattern is never cut: a reference, or
// "<![CDATA[".
constexpr std::size_t lookAhead = 16;

// Expat takes an int's worth at a time; a caller's block is far below that.
constexpr std::size_t maxPiece = std::size_t{1} << 24U;

constexpr std::size_t maxNumberLength = 32;
constexpr std::size_t maxKeyLength = 64;
constexpr std::size_t maxMetaLength = 4096;
constexpr std::size_t maxTypeLength = 64;

// The gaps one piece may have taken out, and their text: past either, the rest of the piece's
// white space goes to expat as it is, so a caller's large piece holds no more than this.
constexpr std::size_t maxGaps = std::size_t{1} << 14U;
constexpr std::size_t maxGapBytes = std::size_t{1} << 16U;

// NUL is left forbidden: no key types it, and a text with one in it is no text.
bool forbiddenControl(std::uint32_t code) {
    return code >= 0x1 && code < 0x20 && code != 0x9 && code != 0xA && code != 0xD;
}

enum class Field : std::uint8_t {
    none,
    startTime,
    endTime,
    key,
    value,
    position,
    documentLength,
    start,
    end,
    newtext,
    before,
    metaKey,
    metaValue,
};

struct FieldName {
    // cppcheck-suppress unusedStructMember
    std::string_view name;
    Field field;
    // cppcheck-suppress unusedStructMember
    std::size_t limit; // text kept at most; 0: all of it
};

// Names with the same first byte stand together: a name is looked for among those only.
constexpr std::array<FieldName, 10> eventFields{{
    {"startTime", Field::startTime, maxNumberLength},
    {"start", Field::start, maxNumberLength},
    {"endTime", Field::endTime, maxNumberLength},
    {"end", Field::end, maxNumberLength},
    {"key", Field::key, maxKeyLength},
    {"value", Field::value, 0},
    {"position", Field::position, maxNumberLength},
    {"documentLength", Field::documentLength, maxNumberLength},
    {"newtext", Field::newtext, 0},
    {"before", Field::before, 0},
}};

// For each first byte of a name, its first row in eventFields (the table's size for none).
consteval std::array<std::uint8_t, 256> makeFirstFieldRow() {
    std::array<std::uint8_t, 256> first{};
    first.fill(static_cast<std::uint8_t>(eventFields.size()));
    for (std::size_t row = eventFields.size(); row-- > 0;) {
        first[static_cast<unsigned char>(eventFields[row].name[0])] = static_cast<std::uint8_t>(row);
    }
    return first;
}

constexpr std::array<std::uint8_t, 256> firstFieldRow = makeFirstFieldRow();

consteval bool firstBytesTogether() {
    for (std::size_t row = 0; row < eventFields.size(); ++row) {
        const auto first = static_cast<unsigned char>(eventFields[row].name[0]);
        for (std::size_t other = firstFieldRow[first]; other < row; ++other) {
            if (eventFields[other].name[0] != eventFields[row].name[0]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(firstBytesTogether(), "eventFields: names with the same first byte stand together");

// The row of an event's field by its element's name, nullptr for an element no field keeps.
// The table's names are literals, so each ends in a zero for strcmp.
const FieldName* eventField(const XML_Char* name) {
    const auto first = static_cast<unsigned char>(name[0]);
    for (std::size_t row = firstFieldRow[first]; row < eventFields.size() && eventFields[row].name[0] == name[0];
         ++row) {
        if (std::strcmp(eventFields[row].name.data(), name) == 0) {
            return &eventFields[row];
        }
    }
    return nullptr;
}

// The control characters themselves, for a view of one.
constexpr std::string_view controlCharacters(
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 0x20);

enum class RewriteState : std::uint8_t { content, comment, cdata, instruction };

bool startsWith(std::string_view bytes, std::size_t at, std::string_view pattern) {
    return bytes.substr(at, pattern.size()) == pattern;
}

bool xmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Digits, with XML's white space around them, as a number that fits 63 bits; anything else
// (a sign, nothing, too large) is bad. Every key has four of them, so no general routine.
std::optional<std::int64_t> parseNumber(std::string_view text, bool& bad) {
    const char* at = text.data();
    const char* end = at + text.size();
    while (at != end && xmlSpace(*at)) {
        ++at;
    }
    while (end != at && xmlSpace(end[-1])) {
        --end;
    }
    if (at == end) {
        bad = true;
        return std::nullopt;
    }
    // 18 digits never pass the largest; only a longer number is checked at every digit.
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
    const bool mayOverflow = end - at > 18;
    std::uint64_t number = 0;
    for (; at != end; ++at) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*at) - '0');
        if (digit > 9 || (mayOverflow && number > (largest - digit) / 10)) {
            bad = true;
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return static_cast<std::int64_t>(number);
}

bool cutShortError(XML_Error error) {
    return error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN ||
           error == XML_ERROR_PARTIAL_CHAR || error == XML_ERROR_UNCLOSED_CDATA_SECTION;
}

void XMLCALL onText(void* data, const XML_Char* text, int length);

// A document's first two bytes in UTF-16: a byte-order mark, or '<' with a zero byte.
bool sixteenBitStart(char first, char second) {
    const auto a = static_cast<unsigned char>(first);
    const auto b = static_cast<unsigned char>(second);
    return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) || (a == '<' && b == 0) || (a == 0 && b == '<');
}

} // namespace

struct IdfxParser::State {
    XML_Parser parser = nullptr;
    IdfxStatus status;
    std::vector<IdfxRecord>* records = nullptr;

    // The prologue.
    bool inPrologue = true;
    std::uint64_t skipped = 0;
    std::array<unsigned char, 3> firstBytes{};
    std::uint64_t skippedLines = 0;

    // The rewriter: the piece it rewrites in expat's own buffer, the bytes of the last piece
    // it held back (a pattern may be cut there), its state, and where the references it
    // rewrote stand in the bytes expat has been given.
    std::span<char> pending;
    std::string held;
    char lastPassed = '\0'; // the byte before pending[0]
    static constexpr std::array<char, 4> candidateBytes{'&', '!', '?', '\n'};
    static constexpr std::size_t unknown = SIZE_MAX;
    static constexpr std::size_t lineFeed = 3; // its index in candidateBytes
    std::array<std::size_t, 4> candidateAt{};
    std::size_t nearestMarkup = unknown; // the nearest of the others
    RewriteState rewriteState = RewriteState::content;
    std::uint64_t fedOffset = 0; // offset of pending[0] in the bytes passed to expat
    // Gaps are taken out of 8-bit text only: in UTF-16 the bytes of '>', a line feed, a space
    // and '<' may be halves of other characters. Expat's byte index must count past 4 GB too,
    // since a gap's place is found by it (a build without large sizes counts in 32 bits).
    bool gapsAllowed = sizeof(XML_Index) >= sizeof(std::uint64_t);
    bool encodingSeen = false;
    struct Rewritten {
        std::uint64_t offset;
        // cppcheck-suppress unusedStructMember
        unsigned char control;
    };
    std::deque<Rewritten> rewritten;
    // The pending piece is compacted as gaps are taken out: the bytes before copyFrom are
    // written (to the first `written` bytes) or taken out, those from it on not yet moved.
    std::size_t copyFrom = 0;
    std::size_t written = 0;
    // The gaps taken out and not yet passed by the parser, in order: where the '<' after each
    // stands in the bytes passed to expat, its text as expat would report it (a line end as
    // one '\n') in gapText, and its line ends.
    struct Gap {
        std::uint64_t offset;
        std::uint32_t textAt;
        std::uint32_t size;
        // cppcheck-suppress unusedStructMember
        std::uint32_t lines;
    };
    static constexpr std::uint32_t lineAndSpaces = UINT32_MAX; // textAt of a line feed and spaces
    std::vector<Gap> gaps;
    std::size_t gapsAt = 0;
    std::string gapText;
    std::uint64_t gapLines = 0; // the line ends of the gaps passed

    // Where the handlers are.
    int depth = 0;
    bool sawRoot = false;
    int eventDepth = 0;  // 0: not inside an event
    int entryDepth = 0;  // 0: not inside a meta or session entry
    int groupDepth = 0;  // depth of the open <meta> or <session>
    bool ignoredEvent = false;
    std::string ignoredType;
    Field field = Field::none;
    int fieldDepth = 0;
    std::size_t fieldLimit = 0;
    std::string fieldText;
    // Where the open field's start tag stands, and whether it holds markup (an element, a
    // comment, a processing instruction or a CDATA section): only then may gaps taken out
    // stand inside its text.
    std::uint64_t fieldStart = 0;
    bool nested = false;
    IdfxRecord record;
    bool badField = false;
    std::string badName;

    ~State() {
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
    }

    // The references the parser has gone past, in attributes or in text no field keeps:
    // taken, and counted, as those it hands to a field.
    void passReferences(std::uint64_t before) {
        while (!rewritten.empty() && rewritten.front().offset < before) {
            rewritten.pop_front();
            ++status.controlReferences;
        }
    }

    // The gaps the parser has reached at byte `before` of what it was given: their lines
    // counted, and their text put into the field that is open, where it holds markup (no gap
    // is taken out of a field's text otherwise).
    void passGaps(std::uint64_t before) {
        while (gapsAt < gaps.size() && gaps[gapsAt].offset <= before) {
            const Gap& gap = gaps[gapsAt++];
            gapLines += gap.lines;
            if (!nested || gap.offset <= fieldStart) {
                continue;
            }
            if (gap.textAt != lineAndSpaces) {
                appendField({gapText.data() + gap.textAt, gap.size});
                continue;
            }
            appendField("\n");
            constexpr std::string_view spaces = "                                ";
            for (std::size_t left = gap.size - 1; left > 0; left -= std::min(left, spaces.size())) {
                appendField(spaces.substr(0, std::min(left, spaces.size())));
            }
        }
    }

    // Where the parser is, in the bytes it was given, with the gaps before it passed.
    std::uint64_t reached() {
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        const std::uint64_t index = at < 0 ? 0 : static_cast<std::uint64_t>(at);
        if (at >= 0) {
            passGaps(index);
        }
        return index;
    }

    std::uint64_t line() {
        if (gapsAt < gaps.size()) {
            reached();
        }
        return static_cast<std::uint64_t>(XML_GetCurrentLineNumber(parser)) + skippedLines + gapLines;
    }

    void fail(IdfxError error, std::string detail) {
        if (status.error != IdfxError::none) {
            return;
        }
        status.error = error;
        status.line = line();
        status.detail = std::move(detail);
        XML_StopParser(parser, XML_FALSE);
    }

    // Markup inside an open field: from here on its text takes the gaps in it back.
    void markupInField() {
        if (field != Field::none) {
            nested = true;
            reached();
        }
    }

    // Text is wanted only inside a field: expat reports no other, so the indentation between
    // elements costs no call.
    void beginField(Field kept, std::size_t limit) {
        const XML_Index at = XML_GetCurrentByteIndex(parser);
        fieldStart = at < 0 ? 0 : static_cast<std::uint64_t>(at);
        nested = false;
        field = kept;
        fieldDepth = depth;
        fieldLimit = limit;
        fieldText.clear();
        XML_SetCharacterDataHandler(parser, onText);
    }

    // Every element of the log comes here, most of them inside events: those are looked at
    // first, by their first byte before any comparison.
    void startElement(const XML_Char* name, const XML_Char** attributes) {
        ++depth;
        markupInField();
        if (eventDepth != 0) {
            if (field == Field::none && !ignoredEvent) {
                if (const FieldName* row = eventField(name)) {
                    beginField(row->field, row->limit);
                }
            }
            return;
        }
        if (depth == 1) {
            sawRoot = true;
            if (std::strcmp(name, "log") != 0) {
                fail(IdfxError::notALog, std::string("<").append(name).append(">"));
            }
            return;
        }
        if (entryDepth != 0) {
            if (field == Field::none && (std::strcmp(name, "key") == 0 || std::strcmp(name, "value") == 0)) {
                beginField(name[0] == 'k' ? Field::metaKey : Field::metaValue, maxMetaLength);
            }
            return;
        }
        if (depth == 2 && std::strcmp(name, "event") == 0) {
            eventDepth = depth;
            std::string_view type;
            std::string_view id;
            for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
                if (std::strcmp(at[0], "type") == 0) {
                    type = at[1];
                } else if (std::strcmp(at[0], "id") == 0) {
                    id = at[1];
                }
            }
            record = IdfxRecord{};
            record.id = id;
            record.line = line();
            badField = false;
            if (type == "keyboard") {
                record.kind = IdfxRecordKind::keyboard;
                ignoredEvent = false;
            } else if (type == "replacement") {
                record.kind = IdfxRecordKind::replacement;
                ignoredEvent = false;
            } else if (type == "insert") {
                record.kind = IdfxRecordKind::insert;
                ignoredEvent = false;
            } else {
                ignoredEvent = true;
                ignoredType = type;
            }
            return;
        }
        if (depth == 2 && (std::strcmp(name, "meta") == 0 || std::strcmp(name, "session") == 0)) {
            groupDepth = depth;
            return;
        }
        if (groupDepth != 0 && depth == groupDepth + 1 && std::strcmp(name, "entry") == 0) {
            entryDepth = depth;
            record = IdfxRecord{};
            record.kind = IdfxRecordKind::meta;
            record.line = line();
        }
    }

    void setNumber(std::optional<std::int64_t>& target, std::string_view name) {
        bool bad = fieldText.size() >= maxNumberLength;
        target = bad ? std::nullopt : parseNumber(fieldText, bad);
        if (bad && !badField) {
            badField = true;
            badName = name;
        }
    }

    void endField() {
        switch (field) {
        case Field::startTime: setNumber(record.startTime, "startTime"); break;
        case Field::endTime: setNumber(record.endTime, "endTime"); break;
        case Field::position: setNumber(record.position, "position"); break;
        case Field::documentLength: setNumber(record.documentLength, "documentLength"); break;
        case Field::start: setNumber(record.start, "start"); break;
        case Field::end: setNumber(record.end, "end"); break;
        case Field::key: record.key.swap(fieldText); break;
        case Field::value: record.value.swap(fieldText); break;
        case Field::newtext:
        case Field::before: record.text.swap(fieldText); break;
        case Field::metaKey: record.key.swap(fieldText); break;
        case Field::metaValue: record.value.swap(fieldText); break;
        case Field::none: break;
        }
        field = Field::none;
        nested = false;
        XML_SetCharacterDataHandler(parser, nullptr);
    }

    std::string eventName() const {
        return record.id.empty() ? std::string("an event without an id") : "event " + record.id;
    }

    void endEvent() {
        eventDepth = 0;
        if (ignoredEvent) {
            std::string type = ignoredType.size() <= maxTypeLength ? ignoredType : "…";
            auto found = status.ignoredEvents.find(type);
            if (found == status.ignoredEvents.end() &&
                status.ignoredEvents.size() >= maxIgnoredTypes - 1) {
                found = status.ignoredEvents.try_emplace("…", 0).first;
            } else if (found == status.ignoredEvents.end()) {
                found = status.ignoredEvents.try_emplace(std::move(type), 0).first;
            }
            ++found->second;
            ++status.events;
            return;
        }
        if (badField) {
            status.event = eventName();
            fail(IdfxError::badNumber, badName);
            status.line = record.line;
            return;
        }
        const char* missing = nullptr;
        if (record.kind == IdfxRecordKind::keyboard && !record.startTime) {
            missing = "startTime";
        } else if (record.kind == IdfxRecordKind::replacement && !record.start) {
            missing = "start";
        } else if (record.kind == IdfxRecordKind::replacement && !record.end) {
            missing = "end";
        } else if (record.kind == IdfxRecordKind::insert && !record.position) {
            missing = "position";
        }
        if (missing != nullptr) {
            status.event = eventName();
            fail(IdfxError::missingField, missing);
            status.line = record.line;
            return;
        }
        ++status.events;
        records->push_back(std::move(record));
    }

    void endElement() {
        if (nested) {
            reached();
        }
        if (field != Field::none && depth == fieldDepth) {
            endField();
        }
        if (eventDepth != 0 && depth == eventDepth) {
            endEvent();
        } else if (entryDepth != 0 && depth == entryDepth) {
            entryDepth = 0;
            records->push_back(std::move(record));
        } else if (groupDepth != 0 && depth == groupDepth) {
            groupDepth = 0;
        }
        --depth;
    }

    void characters(const XML_Char* text, int length) {
        // The tab a rewritten reference became, found at that reference's own offset.
        // References passed (in attributes, or in text no field keeps) are dropped: the
        // count stays bounded. Without one waiting, expat need not be asked where it is.
        std::string_view piece(text, static_cast<std::size_t>(length));
        if (nested || !rewritten.empty()) {
            const std::uint64_t at = reached();
            passReferences(at);
            if (!rewritten.empty() && rewritten.front().offset == at && piece == "\t") {
                piece = std::string_view(&controlCharacters[rewritten.front().control], 1);
                rewritten.pop_front();
                ++status.controlReferences;
            }
        }
        if (field == Field::none) {
            return;
        }
        appendField(piece);
    }

    void appendField(std::string_view piece) {
        if (fieldLimit != 0 && fieldText.size() + piece.size() > fieldLimit) {
            piece = piece.substr(0, fieldLimit > fieldText.size() ? fieldLimit - fieldText.size() : 0);
        }
        fieldText.append(piece);
    }

    // Expat's buffer for `size` bytes, the bytes held back from the last piece copied to its
    // start; nullptr when it cannot be had (the error is then the status').
    char* buffer(std::size_t size) {
        auto* into = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(size)));
        if (into == nullptr) {
            finish(XML_STATUS_ERROR, false);
            return nullptr;
        }
        std::memcpy(into, held.data(), held.size());
        return into;
    }

    // A piece of the caller's, copied into expat's buffer behind the bytes held back.
    void parseBytes(std::string_view bytes, bool last) {
        const std::size_t size = held.size() + bytes.size();
        if (size == 0) {
            finish(XML_Parse(parser, "", 0, last ? XML_TRUE : XML_FALSE), last);
            return;
        }
        char* into = buffer(size);
        if (into != nullptr) {
            std::memcpy(into + held.size(), bytes.data(), bytes.size());
            parseInPlace(into, size, last);
        }
    }

    // Rewrites the `size` bytes at `into`, in expat's buffer, and hands expat all of them but
    // a tail where a pattern may be cut, which is held back for the next piece.
    void parseInPlace(char* into, std::size_t size, bool last) {
        pending = {into, size};
        const std::size_t ready = rewrite(last);
        held.assign(into + ready, size - ready);
        pending = {};
        if (ready == 0 && !last) {
            return; // nothing new for expat, as XML_Parse does with no bytes
        }
        const XML_Status result = XML_ParseBuffer(parser, static_cast<int>(written), last ? XML_TRUE : XML_FALSE);
        fedOffset += written;
        finish(result, last);
    }

    void finish(XML_Status result, bool last) {
        if (result == XML_STATUS_ERROR && status.error == IdfxError::none) {
            const XML_Error error = XML_GetErrorCode(parser);
            if (error == XML_ERROR_NO_MEMORY) {
                status.error = IdfxError::noMemory;
            } else if (last && cutShortError(error)) {
                status.error = IdfxError::cutShort;
            } else {
                status.error = IdfxError::notWellFormed;
                // Once the root element has closed, whatever follows is junk, whichever token
                // expat finds wrong first: that depends on where its pieces end.
                status.detail = XML_ErrorString(sawRoot && depth == 0 ? XML_ERROR_JUNK_AFTER_DOC_ELEMENT : error);
            }
            status.line = line();
        }
        // A reference counts once the parser has passed it: all of them at the end, only those
        // before the error when there is one.
        if (status.error != IdfxError::none) {
            const XML_Index at = XML_GetCurrentByteIndex(parser);
            passReferences(at < 0 ? 0 : static_cast<std::uint64_t>(at));
            rewritten.clear();
        } else if (last) {
            passReferences(UINT64_MAX);
        }
    }

    // Stage 1: drops what comes before the first '<'. Returns what follows it, if any.
    std::string_view prologue(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto byte = static_cast<unsigned char>(bytes.front());
            if (byte == '<') {
                inPrologue = false;
                status.byteOrderMark = skipped >= 3 && firstBytes[0] == 0xEF &&
                                       firstBytes[1] == 0xBB && firstBytes[2] == 0xBF;
                status.strayBytes = skipped - (status.byteOrderMark ? 3 : 0);
                return bytes;
            }
            if (skipped < firstBytes.size()) {
                firstBytes[skipped] = byte;
            }
            if (byte == '\n') {
                ++skippedLines;
            }
            ++skipped;
            bytes.remove_prefix(1);
        }
        return bytes;
    }

    // The next byte at or after `from`, before `until`, that may begin a pattern: '&' (of
    // "&#"), or the '!' or '?' after a '<'. Each is looked for with memchr, its place kept
    // until passed: markup is mostly tags, whose '<' alone asks nothing.
    std::size_t nextCandidate(std::size_t from, std::size_t until) {
        // Line ends come every line; the others seldom, so the nearest of them is kept too.
        if (candidateAt[lineFeed] < from || candidateAt[lineFeed] == unknown) {
            candidateAt[lineFeed] = find(lineFeed, from, until);
        }
        if (nearestMarkup < from || nearestMarkup == unknown) {
            nearestMarkup = until;
            for (std::size_t i = 0; i < lineFeed; ++i) {
                std::size_t& found = candidateAt[i];
                if (found < from || found == unknown) {
                    found = find(i, from, until);
                }
                nearestMarkup = std::min(nearestMarkup, found);
            }
        }
        return std::min(nearestMarkup, candidateAt[lineFeed]);
    }

    std::size_t find(std::size_t candidate, std::size_t from, std::size_t until) const {
        const void* hit = std::memchr(pending.data() + from, candidateBytes[candidate], until - from);
        return hit == nullptr ? until : static_cast<std::size_t>(static_cast<const char*>(hit) - pending.data());
    }

    std::string_view pendingView() const {
        return {pending.data(), pending.size()};
    }

    // Stage 2: rewrites the pending piece in place and returns how much of it can go to expat now,
    // keeping a tail that may hold the start of a pattern unless this is the last piece.
    std::size_t rewrite(bool last) {
        const std::size_t size = pending.size();
        const std::size_t until = last ? size : (size > lookAhead ? size - lookAhead : 0);
        candidateAt.fill(unknown);
        nearestMarkup = unknown;
        dropPassedGaps();
        copyFrom = 0;
        written = 0;
        if (!encodingSeen && until > 0) {
            encodingSeen = true;
            gapsAllowed = gapsAllowed && !(fedOffset == 0 && size >= 2 && sixteenBitStart(pending[0], pending[1]));
        }
        std::size_t at = 0;
        while (at < until) {
            switch (rewriteState) {
            case RewriteState::content: {
                at = nextCandidate(at, until);
                if (at == until) {
                    break;
                }
                const char byte = pending[at];
                const char before = at > 0 ? pending[at - 1] : lastPassed;
                if (byte == '\n') {
                    at = gapsAllowed ? takeGap(at) : at + 1;
                } else if (byte == '&') {
                    const char next = at + 1 < size ? pending[at + 1] : '\0';
                    at = next == '#' ? rewriteReference(at) : at + 1;
                } else if (before == '<' && byte == '!' && startsWith(pendingView(), at, "!--")) {
                    rewriteState = RewriteState::comment;
                    at += 3;
                } else if (before == '<' && byte == '!' && startsWith(pendingView(), at, "![CDATA[")) {
                    rewriteState = RewriteState::cdata;
                    at += 8;
                } else if (before == '<' && byte == '?') {
                    rewriteState = RewriteState::instruction;
                    ++at;
                } else {
                    ++at;
                }
                break;
            }
            case RewriteState::comment: at = skipTo(at, until, "-->"); break;
            case RewriteState::cdata: at = skipTo(at, until, "]]>"); break;
            case RewriteState::instruction: at = skipTo(at, until, "?>"); break;
            }
        }
        if (at > 0) {
            lastPassed = pending[at - 1];
        }
        std::memmove(pending.data() + written, pending.data() + copyFrom, at - copyFrom);
        written += at - copyFrom;
        return at;
    }

    // Where byte `at` of the pending piece will stand in the bytes passed to expat.
    std::uint64_t fedAt(std::size_t at) const {
        return fedOffset + written + (at - copyFrom);
    }

    void dropPassedGaps() {
        if (gapsAt == gaps.size()) {
            gaps.clear();
            gapText.clear();
        } else if (gapsAt > 0) {
            // The few gaps left before a token the last piece cut: their text moves up.
            gaps.erase(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gapsAt));
            std::string kept;
            for (Gap& gap : gaps) {
                if (gap.textAt != lineAndSpaces) {
                    const auto textAt = static_cast<std::uint32_t>(kept.size());
                    kept.append(gapText, gap.textAt, gap.size);
                    gap.textAt = textAt;
                }
            }
            gapText.swap(kept);
        }
        gapsAt = 0;
    }

    // At a line end: the white space around it is taken out when it lies between a '>' and a
    // '<', all of it in the pending piece, unless it may be the whole or the end of a field's
    // text: before an end tag, only what follows an end tag or an empty-element tag goes.
    // Returns where the white space ends.
    std::size_t takeGap(std::size_t lineEnd) {
        // Most gaps are a line feed right after a tag, then spaces: looked for first, eight
        // spaces at a time, and their text is not kept, only its size.
        const char* bytes = pending.data();
        std::size_t end = lineEnd + 1;
        for (;;) {
            std::uint64_t word = 0;
            if (end + sizeof word > pending.size() || std::endian::native != std::endian::little) {
                while (end < pending.size() && bytes[end] == ' ') {
                    ++end;
                }
                break;
            }
            std::memcpy(&word, bytes + end, sizeof word);
            const std::uint64_t other = word ^ 0x2020202020202020U;
            if (other != 0) {
                end += static_cast<std::size_t>(std::countr_zero(other)) / 8; // the spaces before it
                break;
            }
            end += sizeof word;
        }
        if (lineEnd > 0 && bytes[lineEnd - 1] == '>' && gapMayGo(lineEnd - 1, end)) {
            if (gaps.size() < maxGaps) {
                gaps.push_back({cut(lineEnd, end), lineAndSpaces, static_cast<std::uint32_t>(end - lineEnd), 1});
            }
            return end;
        }
        std::size_t from = lineEnd;
        std::size_t returns = 0;
        while (from > copyFrom && (pending[from - 1] == ' ' || pending[from - 1] == '\t' || pending[from - 1] == '\r')) {
            returns += pending[from - 1] == '\r' ? 1U : 0U;
            --from;
        }
        std::size_t to = lineEnd + 1;
        std::uint32_t feeds = 1; // line feeds
        while (to < pending.size() && xmlSpace(pending[to])) {
            returns += pending[to] == '\r' ? 1U : 0U;
            feeds += pending[to] == '\n' ? 1U : 0U;
            ++to;
        }
        if (from == 0 || pending[from - 1] != '>' || !gapMayGo(from - 1, to) || gaps.size() >= maxGaps ||
            gapText.size() + (to - from) > maxGapBytes) {
            return to;
        }
        const auto textAt = static_cast<std::uint32_t>(gapText.size());
        if (returns == 0) {
            gapText.append(pending.data() + from, to - from);
        } else {
            // Expat reports a carriage return, alone or before a line feed, as one line feed.
            for (std::size_t i = from; i < to; ++i) {
                if (pending[i] == '\r') {
                    gapText.push_back('\n');
                    if (i + 1 < to && pending[i + 1] == '\n') {
                        ++i;
                    }
                } else {
                    gapText.push_back(pending[i]);
                }
            }
        }
        const auto size = static_cast<std::uint32_t>(gapText.size() - textAt);
        const std::uint32_t lines =
            returns == 0 ? feeds
                         : static_cast<std::uint32_t>(std::count(gapText.begin() + textAt, gapText.end(), '\n'));
        gaps.push_back({cut(from, to), textAt, size, lines});
        return to;
    }

    // White space after the '>' at `gt`, up to `end`, may go: a '<' follows, and when that
    // begins an end tag, the '>' closes an end tag or an empty-element tag. Such white space
    // is a field's text only where the field holds markup, which the handlers see. Where the
    // piece does not show enough, it stays.
    bool gapMayGo(std::size_t gt, std::size_t end) const {
        if (end + 1 >= pending.size() || pending[end] != '<') {
            return false;
        }
        if (pending[end + 1] != '/') {
            return true;
        }
        for (std::size_t at = gt; at > copyFrom;) {
            --at;
            if (pending[at] == '<') {
                const char next = pending[at + 1];
                return next == '/' || (pending[gt - 1] == '/' && at + 1 < gt && next != '!' && next != '?');
            }
            if (pending[at] == '>') {
                return false;
            }
        }
        return false;
    }

    // Takes the gap at [from, to) out: the bytes before it move behind those written. Returns
    // where the byte after it will stand in the bytes passed to expat.
    std::uint64_t cut(std::size_t from, std::size_t to) {
        std::memmove(pending.data() + written, pending.data() + copyFrom, from - copyFrom);
        written += from - copyFrom;
        copyFrom = to;
        return fedOffset + written;
    }

    std::size_t skipTo(std::size_t at, std::size_t until, std::string_view end) {
        const std::size_t found = pendingView().find(end, at);
        if (found == std::string_view::npos || found >= until) {
            return until;
        }
        rewriteState = RewriteState::content;
        return found + end.size();
    }

    // At an "&#": a reference to a forbidden control character is rewritten in place.
    std::size_t rewriteReference(std::size_t at) {
        std::size_t digits = at + 2;
        const bool hex = digits < pending.size() && pending[digits] == 'x';
        if (hex) {
            ++digits;
        }
        std::size_t end = digits;
        std::uint32_t code = 0;
        while (end < pending.size() && end - at < maxReferenceLength) {
            const char c = pending[end];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                break;
            }
            code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
            ++end;
        }
        if (end == digits || end >= pending.size() || pending[end] != ';' || !forbiddenControl(code)) {
            return at + 1;
        }
        std::fill(pending.begin() + static_cast<std::ptrdiff_t>(digits),
                  pending.begin() + static_cast<std::ptrdiff_t>(end) - 1, '0');
        pending[end - 1] = '9';
        rewritten.push_back({fedAt(at), static_cast<unsigned char>(code)});
        return end + 1;
    }
};

namespace {

IdfxParser::State& stateOf(void* data) {
    return *static_cast<IdfxParser::State*>(data);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    stateOf(data).startElement(name, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char* /*name*/) {
    stateOf(data).endElement();
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    stateOf(data).characters(text, length);
}

void XMLCALL onComment(void* data, const XML_Char* /*text*/) {
    stateOf(data).markupInField();
}

void XMLCALL onInstruction(void* data, const XML_Char* /*target*/, const XML_Char* /*text*/) {
    stateOf(data).markupInField();
}

void XMLCALL onCdata(void* data) {
    stateOf(data).markupInField();
}

void XMLCALL onDoctype(void* data, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
                       const XML_Char* /*publicId*/, int /*hasInternalSubset*/) {
    stateOf(data).fail(IdfxError::declaration, {});
}

} // namespace

XML_Parser makeIdfxExpatParser(XML_StartDoctypeDeclHandler onDoctype) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return nullptr;
    }
    // Every entity but XML's own five needs a declaration, and every declaration stands in a
    // document type declaration, which the caller refuses where it starts: no entity is ever
    // declared, so none is expanded or fetched. Parameter entities are off as well.
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if defined(XML_DTD) && (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4))
    // Refused at the declaration already; bounded again should that ever be bypassed.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 10.0F);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 1U << 20U);
#endif
    return parser;
}

IdfxParser::IdfxParser() : state(std::make_unique<State>()) {
    state->parser = makeIdfxExpatParser(onDoctype);
    if (state->parser == nullptr) {
        state->status.error = IdfxError::noMemory;
        return;
    }
    XML_SetUserData(state->parser, state.get());
    XML_SetElementHandler(state->parser, onStart, onEnd);
    // Called only where a log has such markup: inside a field, its text then takes back the
    // gaps taken out of it.
    XML_SetCommentHandler(state->parser, onComment);
    XML_SetProcessingInstructionHandler(state->parser, onInstruction);
    XML_SetStartCdataSectionHandler(state->parser, onCdata);
}

IdfxParser::~IdfxParser() = default;

const IdfxStatus& IdfxParser::status() const {
    return state->status;
}

void IdfxParser::readFailed() {
    if (state->status.error == IdfxError::none) {
        state->status.error = IdfxError::readFailed;
        state->status.line = state->parser != nullptr ? state->line() : 0;
    }
}

bool IdfxParser::feed(std::string_view bytes, bool last, std::vector<IdfxRecord>& records) {
    while (bytes.size() > maxPiece) {
        if (!feed(bytes.substr(0, maxPiece), false, records)) {
            return false;
        }
        bytes.remove_prefix(maxPiece);
    }
    State& s = *state;
    if (s.status.error != IdfxError::none) {
        return false;
    }
    if (s.inPrologue) {
        bytes = s.prologue(bytes);
        if (s.inPrologue) {
            if (last) {
                // No markup at all: a file with nothing in it, or nothing but stray bytes.
                s.status.error = IdfxError::noXml;
                s.status.line = s.skippedLines + 1;
                s.status.strayBytes = s.skipped;
            }
            return !last;
        }
    }
    s.records = &records;
    s.parseBytes(bytes, last);
    s.records = nullptr;
    return s.status.error == IdfxError::none;
}

std::size_t IdfxParser::read(int fd, std::span<char> block, std::vector<IdfxRecord>& records, bool& ended) {
    State& s = *state;
    if (s.status.error != IdfxError::none) {
        ended = true;
        return 0;
    }
    if (s.inPrologue) {
        // Until the XML begins, through the caller's block: what comes before it is dropped.
        const ReadResult got = readFully(fd, block.data(), block.size());
        const bool last = got.got < block.size();
        const bool parsed = feed({block.data(), got.got}, last && !got.failed, records);
        if (got.failed) {
            readFailed();
        }
        ended = !parsed || last || got.failed;
        return got.got;
    }
    // Straight into expat's own buffer, behind the bytes held back from the last block.
    const std::size_t want = std::min(block.size(), maxPiece);
    s.records = &records;
    char* buffer = s.buffer(s.held.size() + want);
    std::size_t got = 0;
    if (buffer == nullptr) {
        ended = true;
    } else {
        const ReadResult filled = readFully(fd, buffer + s.held.size(), want);
        got = filled.got;
        const bool last = !filled.failed && got < want;
        s.parseInPlace(buffer, s.held.size() + got, last);
        if (filled.failed) {
            readFailed();
        }
        ended = s.status.error != IdfxError::none || last || filled.failed;
    }
    s.records = nullptr;
    return got;
}

std::string idfxErrorText(const IdfxStatus& status) {
    const auto* row = std::ranges::find(idfxErrorTable, status.error, &IdfxErrorRow::error);
    if (row == idfxErrorTable.end()) {
        return {};
    }
    std::string text(row->words);
    const std::pair<std::string_view, std::string> fills[] = {
        {"{line}", std::to_string(status.line)},
        {"{reason}", status.detail},
        {"{event}", status.event},
    };
    for (const auto& [mark, fill] : fills) {
        if (const auto at = text.find(mark); at != std::string::npos) {
            text.replace(at, mark.size(), fill);
        }
    }
    return text;
}

const IdfxRecord* peekIdfxRecord(IdfxReader& reader) {
    while (reader.readyAt == reader.ready.size()) {
        reader.ready.clear();
        reader.readyAt = 0;
        if (reader.ended) {
            return nullptr;
        }
        // What the bytes before a failed read hold is delivered, as far as it is complete.
        reader.bytesRead += reader.parser.read(reader.fd, reader.block, reader.ready, reader.ended);
    }
    return &reader.ready[reader.readyAt];
}

bool readIdfxRecord(IdfxReader& reader, IdfxRecord& record) {
    if (peekIdfxRecord(reader) == nullptr) {
        return false;
    }
    record = std::move(reader.ready[reader.readyAt++]);
    return true;
}

bool isIdfxLog(std::string_view fileName, std::string_view firstBytes) {
    constexpr std::string_view suffix = ".idfx";
    if (fileName.size() >= suffix.size()) {
        const auto tail = fileName.substr(fileName.size() - suffix.size());
        if (std::ranges::equal(tail, suffix, [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
    }
    if (firstBytes.starts_with("\xEF\xBB\xBF")) {
        firstBytes.remove_prefix(3);
    }
    return firstBytes.starts_with("<?xml") || firstBytes.starts_with("<log");
}

} // namespace typvue
