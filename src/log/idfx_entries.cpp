#include "log/idfx_entries.h"

#include "keys/virtual_keys.h"

#include <algorithm>
#include <charconv>

namespace typvue {

namespace {

// Bounds the records held while the first key's time is not known: a log of nothing but
// insert events is placed at the clock's start instead.
constexpr std::size_t aheadAtMost = 4096;

bool fetch(IdfxEntries& s, IdfxRecord& record) {
    if (s.aheadAt < s.ahead.size()) {
        record = std::move(s.ahead[s.aheadAt++]);
        if (s.aheadAt == s.ahead.size()) {
            s.ahead.clear();
            s.aheadAt = 0;
        }
        return true;
    }
    if (s.readerDone) {
        return false;
    }
    if (!readIdfxRecord(s.reader, record)) {
        s.readerDone = true;
        return false;
    }
    return true;
}

// Looks at the next record without taking it: where the reader holds it, unless read ahead.
const IdfxRecord* peek(IdfxEntries& s) {
    if (s.aheadAt < s.ahead.size()) {
        return &s.ahead[s.aheadAt];
    }
    const IdfxRecord* next = s.readerDone ? nullptr : peekIdfxRecord(s.reader);
    if (next == nullptr) {
        s.readerDone = true;
    }
    return next;
}

// The number of characters (code points) of UTF-8 text.
std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The next code point of UTF-8 text at `at`, moving past it; a malformed byte is U+FFFD.
std::uint32_t nextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    if (lead < 0x80) {
        return lead;
    }
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || at + static_cast<std::size_t>(more) > utf8.size()) {
        return 0xFFFD;
    }
    std::uint32_t code = lead & (0x3Fu >> more);
    for (int i = 0; i < more; ++i) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if ((c & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        code = code << 6 | (c & 0x3Fu);
        ++at;
    }
    return code;
}

// The log's characters for UTF-8 text. The word processor ends a paragraph with a carriage
// return where a key's value has a line feed; both are the text's newline.
void toCharacters(CharacterTable& table, std::string_view utf8, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < utf8.size();) {
        const std::uint32_t code = nextCodePoint(utf8, at);
        if (code == '\r') {
            if (at < utf8.size() && utf8[at] == '\n') {
                ++at;
            }
            out.push_back('\n');
        } else {
            out.push_back(static_cast<char>(byteFor(table, code)));
        }
    }
}

// Positions and lengths beyond what a text can be are cut to the largest.
std::int64_t loggedNumber(const std::optional<std::int64_t>& value) {
    return value.value_or(0);
}

// "yy/mm/dd HH:MM:SS.mmm": the date's words and the milliseconds since midnight.
struct CreationDate {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::int64_t milliseconds = 0;
    bool read = false;
};

CreationDate creationDate(std::string_view text) {
    CreationDate date;
    unsigned values[7] = {};
    const char separators[7] = {'/', '/', ' ', ':', ':', '.', '\0'};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        const char* begin = text.data() + at;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), values[i]);
        if (error != std::errc{} || end == begin) {
            return date;
        }
        at = static_cast<std::size_t>(end - text.data());
        if (separators[i] != '\0') {
            if (at >= text.size() || text[at] != separators[i]) {
                return date;
            }
            ++at;
        }
    }
    if (values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > 31 || values[3] > 23 || values[4] > 59 ||
        values[5] > 59 || values[6] > 999) {
        return date;
    }
    date.year = static_cast<std::uint16_t>(values[0] < 100 ? 2000 + values[0] : values[0]);
    date.month = static_cast<std::uint16_t>(values[1]);
    date.day = static_cast<std::uint16_t>(values[2]);
    date.milliseconds = ((std::int64_t{values[3]} * 60 + values[4]) * 60 + values[5]) * 1000 + values[6];
    date.read = true;
    return date;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::uint32_t idfxTickCount(std::int64_t milliseconds) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

void readEntryHeader(IdfxEntries& s, EntryHeader& header) {
    header = {};
    header.keyTable = KeyTable::virtualKeys;
    header.followsDocument = true;
    CreationDate date;
    std::optional<std::int64_t> relative;
    IdfxRecord record;
    while (const IdfxRecord* next = peek(s)) {
        if (next->kind != IdfxRecordKind::meta) {
            break;
        }
        fetch(s, record);
        if (record.key == "__LogProgramVersion") {
            s.creator = record.value;
        } else if (record.key == "__LogCreationDate") {
            date = creationDate(record.value);
        } else if (record.key == "__LogRelativeCreationDate") {
            relative = wholeNumber(record.value);
        } else if (record.key == "Participant") {
            s.participant = record.value;
        } else if (record.key == "Text Language") {
            s.language = record.value;
        }
    }
    for (std::string* held : {&s.creator, &s.participant, &s.language}) {
        std::string characters;
        toCharacters(s.characters, *held, characters);
        *held = std::move(characters);
    }
    header.creator = s.creator;
    header.participant = s.participant;
    header.language = s.language;
    header.clock = millisecondClock;
    header.characters = &s.characters;
    if (date.read) {
        header.day = date.day;
        header.month = date.month;
        header.year = date.year;
        // The clock's reading then; the offset makes it the creation's time of day.
        header.startTicks = idfxTickCount(relative.value_or(0));
        header.dayOffset = date.milliseconds - static_cast<std::int64_t>(header.startTicks);
    }
    // An insert event takes the first key's time, so the records up to the first key are read
    // ahead when one comes before it.
    const IdfxRecord* next = peek(s);
    if (next != nullptr && next->kind == IdfxRecordKind::insert) {
        for (std::size_t i = s.aheadAt; i < s.ahead.size() + 1 && s.ahead.size() < aheadAtMost; ++i) {
            if (i == s.ahead.size()) {
                IdfxRecord more;
                if (s.readerDone || !readIdfxRecord(s.reader, more)) {
                    s.readerDone = true;
                    break;
                }
                s.ahead.push_back(std::move(more));
            }
            if (s.ahead[i].kind == IdfxRecordKind::keyboard) {
                s.firstKeyTime = s.ahead[i].startTime;
                break;
            }
        }
        if (!s.firstKeyTime) {
            s.firstKeyTime = relative.value_or(0);
        }
    }
}

bool nextEntry(IdfxEntries& s, Entry& entry) {
    IdfxRecord& r = s.record;
    for (;;) {
        if (!fetch(s, r)) {
            return false;
        }
        if (r.kind != IdfxRecordKind::meta) {
            break;
        }
    }
    s.logged = {};
    entry.logged = &s.logged;
    entry.typesText = false;
    entry.text = {};
    if (r.kind == IdfxRecordKind::insert) {
        entry.kind = EntryKind::placed;
        entry.tickCount = idfxTickCount(s.firstKeyTime.value_or(0));
        toCharacters(s.characters, r.text, s.text);
        entry.text = s.text;
        s.logged.hasPosition = r.position.has_value();
        s.logged.position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, loggedNumber(r.position)));
        entry.action = {};
        return true;
    }
    if (r.kind == IdfxRecordKind::replacement) {
        // One that follows no key: its edit with no keystroke.
        entry.kind = EntryKind::placed;
        entry.tickCount = idfxTickCount(s.firstKeyTime.value_or(0));
        toCharacters(s.characters, r.text, s.text);
        entry.text = s.text;
        s.logged.replaces = true;
        s.logged.replaced = {static_cast<std::uint64_t>(std::max<std::int64_t>(0, loggedNumber(r.start))),
                             static_cast<std::uint64_t>(std::max<std::int64_t>(0, loggedNumber(r.end)))};
        entry.action = {};
        return true;
    }
    if (!s.firstKeyTime) {
        s.firstKeyTime = r.startTime;
    }
    entry.kind = EntryKind::keystroke;
    entry.tickCount = idfxTickCount(r.startTime.value_or(0));
    // One look-up of the key's row for both its number and its action.
    const VirtualKeyRow* row = findVirtualKey(r.key);
    entry.key = virtualKeyNumber(row);
    entry.action = virtualKeyAction(row, r.value);
    if (r.position) {
        s.logged.hasPosition = true;
        s.logged.position = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *r.position));
        // A position before the text's start is beyond it too: counted where it is clamped.
        s.logged.beyondStart = *r.position < 0;
    }
    if (r.documentLength) {
        s.logged.hasLength = true;
        s.logged.length = *r.documentLength - 1;
    }
    if (entry.action.keyClass == KeyClass::text) {
        toCharacters(s.characters, r.value, s.text);
        entry.text = s.text;
        entry.action.character = s.text.empty() ? '\0' : s.text.front();
        entry.typesText = s.text.size() != 1;
        s.logged.paste = r.key == "VK_V" && characters(r.value) > 1;
    }
    const IdfxRecord* next = peek(s);
    if (next != nullptr && next->kind == IdfxRecordKind::replacement) {
        const std::int64_t start = loggedNumber(next->start);
        const std::int64_t end = loggedNumber(next->end);
        const bool deletesOne = entry.action.keyClass == KeyClass::deleteKey && next->text.empty() &&
                                end - start == 1 && r.position && start == *r.position;
        IdfxRecord replacement;
        fetch(s, replacement);
        if (!deletesOne) {
            s.logged.replaces = true;
            s.logged.replaced = {static_cast<std::uint64_t>(std::max<std::int64_t>(0, start)),
                                 static_cast<std::uint64_t>(std::max<std::int64_t>(0, end))};
            toCharacters(s.characters, replacement.text, s.text);
            entry.text = s.text;
            entry.typesText = true;
        }
    }
    return true;
}

} // namespace typvue
