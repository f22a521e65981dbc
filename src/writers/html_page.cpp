#include "writers/html_page.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "writers/control_pictures.h"
#include "writers/figure_table.h"
#include "writers/html_page_assets.h"
#include "writers/html_text.h"
#include "writers/number_text.h"
#include "writers/path_text.h"
#include "writers/svg_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <span>
#include <string_view>

namespace typvue {

char* newPageBlock(PageBytes& bytes, std::size_t size) {
    std::size_t grown = 4096;
    if (!bytes.blocks.empty()) {
        char* const start = bytes.blocks.back().bytes.get();
        bytes.blocks.back().used = static_cast<std::size_t>(bytes.next - start);
        // The blocks double up to a megabyte, so that a short log's page takes little.
        grown = std::min(2 * static_cast<std::size_t>(bytes.end - start), std::size_t{1} << 20);
    }
    const std::size_t made = std::max(grown, size);
    bytes.blocks.push_back({.bytes = std::make_unique_for_overwrite<char[]>(made)});
    bytes.next = bytes.blocks.back().bytes.get();
    bytes.end = bytes.next + made;
    return bytes.next;
}

namespace {

using Json = nlohmann::ordered_json;

// Bounds that keep the page of a vast log small: the final text's and the S-notation's bytes
// as written, and the comments' bytes and count.
constexpr std::size_t finalTextBytes = std::size_t{256} * 1024;
constexpr std::size_t snotationBytes = std::size_t{512} * 1024;
constexpr std::size_t commentBytesAtMost = std::size_t{64} * 1024;
constexpr std::size_t commentsAtMost = 1000;
constexpr std::size_t commentTextAtMost = 4096;
// The lists that seek: the first pauses and revisions, and a revision's text, cut.
constexpr std::size_t pausesAtMost = 1000;
constexpr std::size_t revisionRowsAtMost = 1000;
constexpr std::size_t revisionTextAtMost = 40;

// A log byte as page text: markup characters as references, control bytes as their pictures
// (a page cannot show them, and HTML forbids most), the upper half as its Unicode character.
// Line breaks and tabs stay where the text keeps them. Any byte gives valid UTF-8.
char* putHtmlByte(char* p, const CharacterTable& characters, unsigned char byte, bool keepLines) {
    const auto put4 = [&p](std::string_view text) {
        for (const char c : text) {
            *p++ = c;
        }
    };
    switch (byte) {
    case '&': put4("&amp;"); return p;
    case '<': put4("&lt;"); return p;
    case '>': put4("&gt;"); return p;
    case '"': put4("&quot;"); return p;
    case '\'': put4("&#39;"); return p;
    default: break;
    }
    if (keepLines && (byte == '\n' || byte == '\t')) {
        *p++ = static_cast<char>(byte);
        return p;
    }
    if (hasControlPicture(byte)) {
        return putControlPicture(p, byte);
    }
    return putUtf8(p, characters, byte);
}
constexpr std::size_t htmlByteRoom = 6;

// Writes `bytes` escaped and returns the bytes written.
std::size_t putHtml(OutputBuffer& out, const CharacterTable& characters, std::string_view bytes,
                    bool keepLines = false) {
    std::size_t written = 0;
    for (std::size_t start = 0; start < bytes.size(); start += 1024) {
        const std::string_view part = bytes.substr(start, 1024);
        char* const begin = room(out, part.size() * htmlByteRoom);
        char* p = begin;
        for (const char c : part) {
            // cppcheck-suppress useStlAlgorithm
            p = putHtmlByte(p, characters, static_cast<unsigned char>(c), keepLines);
        }
        out.used += static_cast<std::size_t>(p - begin);
        written += static_cast<std::size_t>(p - begin);
    }
    return written;
}

std::string html(const CharacterTable& characters, std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        std::array<char, htmlByteRoom> escaped{};
        text.append(escaped.data(), putHtmlByte(escaped.data(), characters, static_cast<unsigned char>(c), false));
    }
    return text;
}

// JSON for a script element, made safe there.
std::string scriptJson(const Json& value) {
    return scriptSafe(value.dump(-1, ' ', true, Json::error_handler_t::replace));
}

// One figure's cell: it names its --json figure by its path and holds its JSON value, which
// its title shows too; the text a reader sees is that value made readable (a string unquoted,
// a number rounded, null as a dash). A number's texts hold no markup character.
void putFigureCell(OutputBuffer& out, const Figure& figure, const FigureValue& value) {
    const bool numeric = value.kind == FigureValue::Kind::count || value.kind == FigureValue::Kind::number;
    const std::string json = figureJson(value);
    const std::string exact = numeric ? std::string() : htmlOfUtf8(json);
    const std::string_view exactText = numeric ? std::string_view(json) : std::string_view(exact);
    put(out, "<td class=\"number\" data-figure=\"");
    put(out, figure.path);
    put(out, "\" data-json=\"");
    put(out, exactText);
    put(out, "\" title=\"");
    put(out, exactText);
    put(out, "\">");
    put(out, numeric ? figureShown(figure, value) : htmlOfUtf8(figureShown(figure, value)));
    put(out, "</td>");
}

void figureCell(OutputBuffer& out, const Figure& figure, const FigureValue& value) {
    putFigureCell(out, figure, value);
    put(out, "</tr>\n");
}

// The rows of one of the page's tables of figures, each headed by its label.
void figureRows(OutputBuffer& out, PageTable table, const FigureInput& input) {
    for (const Figure* figure : pageFigures(table)) {
        put(out, "<tr><th scope=\"row\">");
        put(out, labelWithUnit(*figure)); // the program's own words, markup-free
        put(out, "</th>");
        figureCell(out, *figure, figure->of(input));
    }
}

void appendDecimal(std::string& row, std::uint64_t value) {
    std::array<char, numberRoom> digits{};
    row.append(digits.data(), putDecimal(digits.data(), value));
}

// A revision's title, added to `title`.
void appendRevisionTitle(std::string& title, const SessionAnalysis& a, const PageRecord& page, std::uint64_t number,
                         bool deletion) {
    title += deletion ? "Deletion " : "Insertion ";
    appendDecimal(title, number);
    if (number >= 1 && number <= page.revisions.size() && page.revisions[number - 1].known) {
        const PageRevision& r = page.revisions[number - 1];
        std::array<char, timeTextWidth> time{};
        a.formatTimeOfDay(r.tickCount, time);
        title += " at ";
        title.append(time.data(), time.size());
        if (r.timed) {
            title += ", after ";
            title += fixedText(a.seconds(r.intervalBefore), 2);
            title += " s";
        } else {
            title += ", the first keystroke";
        }
    }
}

// The S-notation as markup: insertions as <ins>, deletions inside them as <del>, each showing
// its number, break marks as small numbers, each revision titled and naming the entry it began
// at; cut once its bytes reach the bound.
struct SnotationMarkup {
    OutputBuffer& out;
    const SessionAnalysis& analysis;
    const PageRecord& page;
    std::size_t written = 0;
    std::uint64_t characters = 0;

    std::string text; // the markup being made, its memory kept from mark to mark

    void putCounted(const std::string& markup) {
        put(out, markup);
        written += markup.size();
    }
    // Where revision `number` began, for a click that seeks there.
    void appendEntryOf(std::uint64_t number) {
        if (number >= 1 && number <= page.revisions.size()) {
            text += " data-entry=\"";
            appendDecimal(text, page.revisions[number - 1].entry);
            text += '"';
        }
    }
    void open(const char* name, std::uint64_t number, bool deletion) {
        text.clear();
        text += '<';
        text += name;
        text += " title=\"";
        appendRevisionTitle(text, analysis, page, number, deletion);
        text += '"';
        appendEntryOf(number);
        text += "><span class=\"number\">";
        appendDecimal(text, number);
        text += "</span>";
        putCounted(text);
    }
    void openInsertion(std::uint64_t number) { open("ins", number, false); }
    void closeInsertion(std::uint64_t /*number*/) { put(out, "</ins>"); }
    void openDeletion(std::uint64_t number) { open("del", number, true); }
    void closeDeletion(std::uint64_t /*number*/) { put(out, "</del>"); }
    void breakMark(std::uint64_t number) {
        text = "<span class=\"break\" title=\"Revision ";
        appendDecimal(text, number);
        text += " began here\"";
        appendEntryOf(number);
        text += '>';
        appendDecimal(text, number);
        text += "</span>";
        putCounted(text);
    }
    [[nodiscard]] bool wantsMore() const { return written < snotationBytes; }
    void character(char c) {
        written += putHtml(out, analysis.characters(), std::string_view(&c, 1), true);
        ++characters;
    }
};

// What the S-notation's markup takes before a character, at least, counted so that no later
// keystroke can lower it: a byte for each character, and for each break mark and each
// insertion opened before it its markup without the time and the entry. Characters are only
// ever put in, never taken out, and keep the insertion they were typed in, so these bytes
// before a character only grow; a deletion's markup is not counted, as a later deletion can
// join two into one. Once they reach what the page shows, nothing from that character on is
// ever shown, and the notation need follow no edit there.
struct SnotationFloor {
    static constexpr std::size_t insertionBytes =
        std::string_view("<ins title=\"Insertion \"><span class=\"number\"></span>").size();
    static constexpr std::size_t breakBytes =
        std::string_view("<span class=\"break\" title=\"Revision  began here\"></span>").size();
    std::uint64_t bytes = 0;
    std::uint64_t standing = 0; // the characters passed that are not removed
    bool removed = false;

    static std::uint64_t digits(std::uint64_t number) {
        std::uint64_t count = 1;
        for (; number >= 10; number /= 10) {
            ++count;
        }
        return count;
    }
    void openInsertion(std::uint64_t number) { bytes += insertionBytes + 2 * digits(number); }
    void closeInsertion(std::uint64_t /*number*/) {}
    void openDeletion(std::uint64_t /*number*/) { removed = true; }
    void closeDeletion(std::uint64_t /*number*/) { removed = false; }
    void breakMark(std::uint64_t number) { bytes += breakBytes + 2 * digits(number); }
    [[nodiscard]] bool wantsMore() const { return bytes < snotationBytes; }
    void character(char /*c*/) {
        ++bytes;
        standing += removed ? 0 : 1;
    }
};

// Where the page's S-notation stops being shown, looked for again each time the characters
// typed have doubled: edits past it are left out of the notation from then on.
[[gnu::noinline, gnu::cold]] void boundNotation(PageRecord& page) {
    page.notationLookAt = 2 * page.notation.typed;
    if (!page.boundNotation) {
        return;
    }
    settleSnotation(page.notation);
    SnotationFloor floor;
    if (readSnotation(page.notation, floor)) {
        page.notation.keptBefore = std::min(page.notation.keptBefore, floor.standing);
    }
}

// The replay's edits as base-32 numbers of 5 bits a digit, least significant first, digits of
// 32 and more having another after them: per keystroke the kind (2 bits) and the offset's step
// from the cursor (zigzag), the character for an insertion or removal, the interval, and the
// index of its event (its key, class, location and whether it followed a pause).
// Steady typing takes 4 bytes a keystroke; the most is 10 (a cursor set a million characters
// away after a day's pause).
constexpr std::string_view editDigits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

char* putEditNumber(char* p, std::uint64_t value) {
    while (value >= 32) {
        *p++ = editDigits[32 + (value & 31)];
        value >>= 5;
    }
    *p++ = editDigits[value];
    return p;
}

// An edit of several characters is kind 0 with the offset's step plus one, so that it never
// reads as nothing's 0, then the removed characters' count and each, the inserted ones' alike.
char* putCharacters(char* p, std::string_view characters) {
    return std::accumulate(characters.begin(), characters.end(), putEditNumber(p, characters.size()),
                           [](char* q, char c) { return putEditNumber(q, static_cast<unsigned char>(c)); });
}

// The edit just taken, with the index of its event, after those before it.
void putEdit(PageRecord& page, const ReplayEdit& e, std::uint16_t event) {
    const bool several = e.kind == EditKind::several;
    const std::size_t characters = several ? e.removed.size() + e.inserted.size() : 0;
    char* const begin = room(page.edits, std::size_t{5} * 14 + 2 * characters);
    std::uint64_t& cursor = page.editCursor;
    const auto kind = several ? std::uint64_t{0} : static_cast<std::uint64_t>(e.kind);
    const std::uint64_t offset = e.kind == EditKind::none ? cursor : e.offset;
    const std::uint64_t zigzag = offset >= cursor ? 2 * (offset - cursor) : 2 * (cursor - offset) - 1;
    char* p = putEditNumber(begin, (zigzag + (several ? 1 : 0)) * 4 + kind);
    if (e.kind == EditKind::insert || e.kind == EditKind::remove) {
        p = putEditNumber(p, static_cast<unsigned char>(e.character));
    } else if (several) {
        p = putCharacters(putCharacters(p, e.removed), e.inserted);
    }
    p = putEditNumber(p, e.interval);
    page.edits.next = putEditNumber(p, event);
    if (several) {
        cursor = offset + e.inserted.size();
    } else if (e.kind != EditKind::none) {
        cursor = e.kind == EditKind::insert ? offset + 1 : offset;
    }
}

// Each byte's character, for the replay to show what the edits insert.
std::string characterTableJson(const CharacterTable& characters) {
    std::string table;
    for (unsigned byte = 0; byte < 256; ++byte) {
        appendUtf8(table, characters, static_cast<unsigned char>(byte));
    }
    return scriptString(table);
}

void writeReplayData(OutputBuffer& out, const SessionAnalysis& a, const PageRecord& page) {
    const ReplayEdits& replay = page.replay;
    const bool replayed = !replay.leftOut;
    const GraphTimeAxis axis = graphTimeAxis(a);
    put(out, "<script type=\"application/json\" id=\"replay-data\">{\"replay\":");
    put(out, replayed ? "true" : "false");
    put(out, ",\"keystrokes\":");
    put(out, std::to_string(replayed ? replay.keystrokes : 0));
    put(out, ",\"edits\":\"");
    for (const PageBytes::Block& block : page.edits.blocks) {
        put(out, std::string_view(block.bytes.get(), &block == &page.edits.blocks.back()
                                                         ? static_cast<std::size_t>(page.edits.next - block.bytes.get())
                                                         : block.used));
    }
    put(out, "\",\"cp437\":");
    // Most logs share the one code page, whose table is made once.
    if (&a.characters() == &cp437Characters()) {
        static const std::string cp437 = characterTableJson(cp437Characters());
        put(out, cp437);
    } else {
        put(out, characterTableJson(a.characters()));
    }
    // The replay shows readings as times of day; a clock that does not count from midnight
    // gives them from there.
    const auto ofDay = [&a](std::uint32_t units) -> std::uint64_t {
        const std::int64_t offset = a.header().dayOffset;
        if (offset == 0) {
            return units;
        }
        const auto day = static_cast<std::int64_t>(unitsInADay(a.clock()));
        return static_cast<std::uint64_t>(((static_cast<std::int64_t>(units) + offset) % day + day) % day);
    };
    put(out, ",\"startTicks\":" + std::to_string(ofDay(a.header().startTicks)));
    put(out, ",\"firstTicks\":" + std::to_string(ofDay(replay.firstTicks)));
    put(out, ",\"ticksPerSecond\":" + scriptJson(Json(a.clock().unitsPerSecond)));
    put(out, ",\"ticksPerDay\":" + std::to_string(unitsInADay(a.clock())));
    put(out, ",\"pauseTicks\":" + std::to_string(a.pauseThresholdTicks()));
    put(out, ",\"axis\":" + scriptJson(Json::array({axis.left, axis.right, axis.top, axis.bottom, axis.minutes})));
    // The entries, comments counted, as the tables and --until count them: the comments as runs
    // of the keystrokes before each and how many.
    put(out, ",\"entries\":" + std::to_string(replayed ? replay.keystrokes + a.comments() : 0));
    put(out, ",\"comments\":\"");
    std::uint64_t before = 0;
    for (const auto& [keystrokes, count] : replayed ? std::span(page.commentRuns) : std::span<const std::pair<std::uint64_t, std::uint64_t>>()) {
        char* const begin = room(out, std::size_t{2} * 14);
        char* p = putEditNumber(begin, keystrokes - before);
        p = putEditNumber(p, count);
        out.used += static_cast<std::size_t>(p - begin);
        before = keystrokes;
    }
    // The revisions within the replay: each one's first keystroke after the one before, how many
    // it took and whether it deletes, in one number.
    put(out, "\",\"revisions\":\"");
    std::uint64_t first = 0;
    for (const PageRevision& r : replayed ? std::span(page.revisions) : std::span<const PageRevision>()) {
        char* const begin = room(out, std::size_t{2} * 14);
        const std::uint64_t firstKeystroke = r.firstKeystroke;
        const std::uint64_t endKeystroke = r.endKeystroke;
        char* p = putEditNumber(begin, firstKeystroke - first);
        p = putEditNumber(p, (endKeystroke - firstKeystroke) * 2 + (r.deletion ? 1 : 0));
        out.used += static_cast<std::size_t>(p - begin);
        first = firstKeystroke;
    }
    // The events, one string, so that however many there are the page's markup is the same:
    // each the key's name, its class, the place and 1 for a pause, apart by U+001F, and
    // the events apart by U+001E.
    put(out, "\",\"events\":");
    std::string events;
    for (const PageEvent& e : page.events) {
        if (e.placed) {
            // Text placed without keys: no key, and the class the replay knows it by.
            events += events.empty() ? "" : "\x1E";
            events += "placed text\x1F" "placed\x1F\x1F" "0";
            continue;
        }
        std::string_view name = keyNameIn(a.keyTable(), e.key);
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!events.empty()) {
            events += '\x1E';
        }
        events += name;
        events += '\x1F';
        events += keyClassName(e.keyClass);
        events += '\x1F';
        if (e.place >= 0) {
            events += pausePlaceName(static_cast<PausePlace>(e.place));
        }
        events += '\x1F';
        events += e.pause ? '1' : '0';
    }
    put(out, scriptString(events));
    put(out, "}</script>\n");
}

void writeFigures(OutputBuffer& out, const FigureInput& input) {
    put(out, "<h2>Figures</h2>\n<div class=\"wide\">\n<table id=\"summary\">\n");
    figureRows(out, PageTable::figures, input);
    put(out, "</table>\n</div>\n");
}

std::string withUpperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// A location's or a place's name for people, from its figure's path: NAME in
// pauseLocations.NAME.intervals.
std::string pauseGroupName(std::string_view group) {
    const std::string_view name = group.substr(group.rfind('.') + 1);
    if (group.starts_with("pausePlaces.")) {
        const std::span<const PausePlaceNames> places = pausePlaceNames();
        const auto found = std::find_if(places.begin(), places.end(), [&](const PausePlaceNames& names) { return names.name == name; });
        return std::string(found != places.end() ? found->people : name);
    }
    const std::span<const PauseLocationNames> locations = pauseLocationNames();
    const auto found = std::find_if(locations.begin(), locations.end(),
                                    [&](const PauseLocationNames& names) { return names.name == name; });
    return std::string(found != locations.end() ? found->people : name);
}

// The pauses by location and by place as one table: a row per location and per place, a
// column per figure, the figures' own order and labels. Its layout is the figure table's, the
// same for every page: worked out once.
struct PauseLocationLayout {
    std::string head; // the heading, the table's start and its header row
    std::vector<std::string> rowHeads;
    std::vector<std::vector<const Figure*>> cells; // by row and column, null where none
};

const PauseLocationLayout& pauseLocationLayout() {
    static const PauseLocationLayout made = [] {
        std::vector<std::string> columns;
        std::vector<std::string> groups;
        std::map<std::string, std::map<std::string, const Figure*>> cells;
        for (const Figure* figure : pageFigures(PageTable::locations)) {
            const std::string_view path = figure->path;
            const std::string group(path.substr(0, path.rfind('.')));
            const std::string column = labelWithUnit(*figure);
            if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
                columns.push_back(column);
            }
            if (cells.find(group) == cells.end()) {
                groups.push_back(group);
            }
            cells[group][column] = figure;
        }
        PauseLocationLayout layout;
        layout.head = "<h2>Pauses by location and place</h2>\n<div class=\"wide\">\n<table id=\"pause-locations\">\n<tr>"
                      "<th scope=\"col\">Location</th>";
        for (const std::string& column : columns) {
            layout.head += "<th scope=\"col\">" + withUpperFirst(column) + "</th>"; // the program's own words
        }
        layout.head += "</tr>\n";
        for (const std::string& group : groups) {
            layout.rowHeads.push_back("<tr><th scope=\"row\">" + htmlOfUtf8(pauseGroupName(group)) + "</th>");
            const std::map<std::string, const Figure*>& row = cells[group];
            std::vector<const Figure*>& figures = layout.cells.emplace_back();
            for (const std::string& column : columns) {
                const auto found = row.find(column);
                figures.push_back(found == row.end() ? nullptr : found->second);
            }
        }
        return layout;
    }();
    return made;
}

void writePauseLocations(OutputBuffer& out, const FigureInput& input) {
    const PauseLocationLayout& layout = pauseLocationLayout();
    put(out, layout.head);
    for (std::size_t row = 0; row < layout.rowHeads.size(); ++row) {
        put(out, layout.rowHeads[row]);
        for (const Figure* figure : layout.cells[row]) {
            if (figure == nullptr) {
                put(out, "<td></td>");
            } else {
                putFigureCell(out, *figure, figure->of(input));
            }
        }
        put(out, "</tr>\n");
    }
    put(out, "</table>\n</div>\n");
}

void writeMeasures(OutputBuffer& out, const FigureInput& input) {
    writePauseLocations(out, input);
    put(out, "<h2>Bursts and revisions</h2>\n<div class=\"wide\">\n<table id=\"revision-figures\">\n");
    figureRows(out, PageTable::revisions, input);
    put(out, "</table>\n</div>\n");
}

void writeReplayControls(OutputBuffer& out, const SessionAnalysis& a, const PageRecord& page) {
    if (page.replay.leftOut) {
        put(out, "<p class=\"note\" id=\"replay-note\">The replay is left out: the log has more than " +
                     std::to_string(maxReplayKeystrokes) + " keystrokes.</p>\n");
        return;
    }
    const std::string entries = std::to_string(page.replay.keystrokes + a.comments());
    put(out, "<section id=\"replay\" hidden=\"hidden\">\n<h2>Replay</h2>\n<div class=\"replay-controls\">\n"
             "<div class=\"replay-buttons\">\n"
             "<button type=\"button\" id=\"replay-play\" aria-label=\"Play the replay\" aria-pressed=\"false\">Play</button>\n"
             "<button type=\"button\" id=\"replay-back\" aria-label=\"One entry back\">\xE2\x97\x80</button>\n"
             "<button type=\"button\" id=\"replay-forward\" aria-label=\"One entry forward\">\xE2\x96\xB6</button>\n"
             "<label for=\"replay-speed\">Speed</label> <select id=\"replay-speed\">"
             "<option value=\"1\">1\xC3\x97</option><option value=\"2\">2\xC3\x97</option>"
             "<option value=\"5\">5\xC3\x97</option><option value=\"10\" selected=\"selected\">10\xC3\x97</option>"
             "<option value=\"50\">50\xC3\x97</option></select>\n"
             "<label><input type=\"checkbox\" id=\"replay-cut\"/> Cut pauses to the threshold</label>\n</div>\n"
             "<input type=\"range\" id=\"replay-slider\" min=\"0\" max=\"" + entries +
                 "\" step=\"1\" value=\"0\" aria-label=\"Entries applied\"/>\n"
                 "<p class=\"replay-readout\">Time <span id=\"replay-time\" aria-label=\"Time of day\"></span>, "
                 "elapsed <span id=\"replay-elapsed\" aria-label=\"Typing time elapsed\"></span>, "
                 "<span id=\"replay-position\" aria-label=\"Entries applied\"></span></p>\n"
                 "<p class=\"replay-event\" id=\"replay-event\" aria-live=\"off\"></p>\n</div>\n"
                 "<pre id=\"replay-text\" aria-label=\"The text at this entry\" aria-live=\"off\"></pre>\n</section>\n");
}

// A list's header cells, each a button that sorts the rows by its column.
void listHead(OutputBuffer& out, std::initializer_list<std::string_view> columns) {
    put(out, "<thead><tr>");
    for (const std::string_view column : columns) {
        put(out, "<th scope=\"col\"><button type=\"button\" class=\"sort\">");
        put(out, column);
        put(out, "</button></th>");
    }
    put(out, "</tr></thead>\n<tbody>\n");
}

void writeListNote(OutputBuffer& out, std::size_t shown, std::uint64_t all, std::string_view what) {
    if (shown < all) {
        put(out, "<p class=\"note\">The first " + std::to_string(shown) + " of " + std::to_string(all) + " ");
        put(out, what);
        put(out, ".</p>\n");
    }
}

// A list's row seeks the replay to just before its entry, which its data-entry holds. A cell
// sorts by its data-sort value, or else by the exact value in its title, or else by its text:
// the cell added to `row` has a data-sort value only where that differs from its text.
void appendSortCell(std::string& row, std::string_view sortValue, std::string_view shown, bool number = true) {
    row += number ? "<td class=\"number\"" : "<td";
    if (sortValue != shown) {
        row += " data-sort=\"";
        row += sortValue;
        row += '"';
    }
    row += '>';
    row += shown;
    row += "</td>";
}

// The pauses, as --table pauses lists them: each seeks the replay to just before it ends.
void writePauseList(OutputBuffer& out, const SessionAnalysis& a, const PageRecord& page) {
    if (page.pauses.empty()) {
        return;
    }
    put(out, "<h2>Pauses</h2>\n<div class=\"wide list\">\n<table id=\"pause-list\">\n");
    listHead(out, {"Pause", "Entry", "Time", "Seconds", "Location", "Place"});
    std::string row;
    std::array<char, numberRoom> number{};
    for (std::size_t i = 0; i < page.pauses.size(); ++i) {
        const PagePause& p = page.pauses[i];
        row.clear();
        row += "<tr data-entry=\"";
        appendDecimal(row, p.entry);
        row += "\" tabindex=\"0\"><td class=\"number\">";
        appendDecimal(row, i + 1);
        row += "</td>";
        const std::string_view entry(number.data(), static_cast<std::size_t>(putDecimal(number.data(), p.entry) - number.data()));
        appendSortCell(row, entry, entry);
        appendSortCell(row, entry, a.timeOfDay(p.tickCount), false);
        row += "<td class=\"number\" title=\"";
        row.append(number.data(), putJsonNumber(number.data(), a.seconds(p.ticks)));
        row += "\">";
        row += readableNumber(a.seconds(p.ticks), "s");
        row += "</td>";
        const std::string_view location = pauseLocationName(p.location);
        appendSortCell(row, location, location, false);
        const std::string_view place = pausePlaceName(p.place);
        appendSortCell(row, place, place, false);
        row += "</tr>\n";
        put(out, row);
    }
    put(out, "</tbody>\n</table>\n</div>\n");
    writeListNote(out, page.pauses.size(), a.pauses(), "pauses");
}

// The revisions, as --table revisions lists them: each seeks the replay to just before it began.
void writeRevisionList(OutputBuffer& out, const SessionAnalysis& a, const PageRecord& page) {
    if (page.revisions.empty()) {
        return;
    }
    put(out, "<h2>Revisions</h2>\n<div class=\"wide list\">\n<table id=\"revision-list\">\n");
    listHead(out, {"Revision", "Kind", "Entry", "Time", "Pause before (s)", "Position", "Characters", "Text"});
    std::string row;
    std::array<char, numberRoom> number{};
    const auto decimal = [&number](std::uint64_t value) {
        return std::string_view(number.data(), static_cast<std::size_t>(putDecimal(number.data(), value) - number.data()));
    };
    for (const auto& [revision, shown] : page.revisionRows) {
        const PageRevision& r = page.revisions[revision - 1];
        row.clear();
        row += "<tr data-entry=\"";
        appendDecimal(row, r.entry);
        row += "\" tabindex=\"0\">";
        appendSortCell(row, decimal(revision), decimal(revision));
        const std::string_view kind = r.deletion ? "deletion" : "insertion";
        row += "<td";
        if (shown.leadingEdge) {
            row += " data-sort=\"";
            row += kind;
            row += '"';
        }
        row += '>';
        row += kind;
        row += shown.leadingEdge ? " at the leading edge</td>" : "</td>";
        appendSortCell(row, decimal(r.entry), decimal(r.entry));
        appendSortCell(row, decimal(r.entry), a.timeOfDay(r.tickCount), false);
        if (r.timed) {
            row += "<td class=\"number\" title=\"";
            row.append(number.data(), putJsonNumber(number.data(), a.seconds(r.intervalBefore)));
            row += "\">";
            row += readableNumber(a.seconds(r.intervalBefore), "s");
        } else {
            row += "<td class=\"number\" title=\"-1\">\xE2\x80\x93";
        }
        row += "</td>";
        appendSortCell(row, decimal(shown.position), decimal(shown.position));
        appendSortCell(row, decimal(shown.characters), decimal(shown.characters));
        row += "<td class=\"text\">";
        put(out, row);
        putHtml(out, a.characters(), shown.text);
        put(out, shown.characters > shown.text.size() ? "\xE2\x80\xA6</td></tr>\n" : "</td></tr>\n");
    }
    put(out, "</tbody>\n</table>\n</div>\n");
    writeListNote(out, page.revisionRows.size(), page.notationRevisions, "revisions");
}

void writeComments(OutputBuffer& out, const SessionAnalysis& a, const PageRecord& page) {
    if (page.comments.empty()) {
        return;
    }
    put(out, "<h2>Comments</h2>\n<div class=\"wide list\">\n<table id=\"comments\">\n");
    listHead(out, {"Entry", "Time", "Comment"});
    std::string row;
    std::array<char, numberRoom> number{};
    for (const PageComment& c : page.comments) {
        const std::string_view entry(number.data(), static_cast<std::size_t>(putDecimal(number.data(), c.entry) - number.data()));
        row.clear();
        row += "<tr data-entry=\"";
        row += entry;
        row += "\" tabindex=\"0\">";
        appendSortCell(row, entry, entry);
        appendSortCell(row, entry, a.timeOfDay(c.tickCount), false);
        row += "<td class=\"text\">";
        put(out, row);
        putHtml(out, a.characters(), c.text);
        put(out, "</td></tr>\n");
    }
    put(out, "</tbody>\n</table>\n</div>\n");
    writeListNote(out, page.comments.size(), a.comments(), "comments");
}

// A keystroke's place in the replay as a revision keeps it: past what a replay holds, where
// it is never written, it saturates.
std::uint32_t keystrokeIndex(std::uint64_t index) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(index, UINT32_MAX));
}

// A revision once it ended: what --table revisions says of it, and the keystrokes it took,
// up to `end`, the first after it. The list's row is kept while it is among the first known.
void endRevision(PageRecord& page, const Revision& r, std::uint64_t end) {
    if (r.number == 0 || r.number > page.revisions.size()) {
        return;
    }
    PageRevision& p = page.revisions[r.number - 1];
    p.tickCount = r.first.tickCount;
    p.timed = r.intervalBefore.has_value();
    p.intervalBefore = r.intervalBefore.value_or(0);
    p.known = true;
    p.deletion = r.deletion;
    p.entry = r.first.entry;
    p.endKeystroke = std::max(p.endKeystroke, keystrokeIndex(end));
    std::map<std::uint64_t, PageRevisionRow>& rows = page.revisionRows;
    if (rows.size() < revisionRowsAtMost || r.number <= rows.rbegin()->first) {
        rows.insert_or_assign(r.number,
                              PageRevisionRow{.leadingEdge = r.leadingEdge,
                                              .position = r.position,
                                              .characters = r.characters,
                                              .text = std::string(r.text.data(), std::min(r.text.size(), revisionTextAtMost))});
        if (rows.size() > revisionRowsAtMost) {
            rows.erase(std::prev(rows.end()));
        }
    }
}

} // namespace

namespace {

// No event's key: its bits 28 to 30 are always clear.
constexpr std::uint32_t noEventKey = UINT32_MAX;

void placeEventKey(PageEventIndex& index, std::uint32_t key, std::uint16_t event) {
    std::size_t i = (std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> index.shift;
    while (index.keys[i] != noEventKey) {
        i = (i + 1) & (index.keys.size() - 1);
    }
    index.keys[i] = key;
    index.indices[i] = event;
}

// The table doubles once it is half full.
[[gnu::noinline]] void growEventIndex(PageEventIndex& index) {
    const std::vector<std::uint32_t> keys = std::move(index.keys);
    const std::vector<std::uint16_t> indices = std::move(index.indices);
    const std::size_t size = keys.empty() ? 64 : 2 * keys.size();
    index.keys.assign(size, noEventKey);
    index.indices.assign(size, 0);
    index.shift = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != noEventKey) {
            placeEventKey(index, keys[i], indices[i]);
        }
    }
}

// The replay's event of the edit just taken, as an index into the events seen: keystrokes
// alike share one.
std::uint16_t recordEvent(PageRecord& page, const PageEvent& event) {
    const std::uint32_t key = (event.placed ? 1U << 31 : 0U) | (std::uint32_t{event.key} << 12) |
                              (static_cast<std::uint32_t>(event.keyClass) << 8) |
                              (static_cast<std::uint32_t>(event.place + 1) << 1) | (event.pause ? 1U : 0U);
    PageEventIndex& index = page.eventIndex;
    if (2 * (index.used + 1) > index.keys.size()) [[unlikely]] {
        growEventIndex(index);
    }
    const std::size_t mask = index.keys.size() - 1;
    std::size_t i = (std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> index.shift;
    while (index.keys[i] != key) {
        if (index.keys[i] == noEventKey) {
            // Past 65,536 kinds of event the indices wrap, as a 16-bit index does.
            const auto added = static_cast<std::uint16_t>(page.events.size());
            index.keys[i] = key;
            index.indices[i] = added;
            ++index.used;
            page.events.push_back(event);
            return added;
        }
        i = (i + 1) & mask;
    }
    return index.indices[i];
}

// Once the replay is left out its edits go.
[[gnu::noinline, gnu::cold]] void dropEdits(PageRecord& page) {
    page.edits = {};
}

// Text placed without keys: an edit of the replay's own, named by an event of its own, and in
// the notation.
[[gnu::noinline]] void recordPlaced(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor) {
    if (page.notationKeystrokes >= maxReplayKeystrokes) {
        return;
    }
    ReplayEdit edit;
    if (addReplayEntry(page.replay, entry.tickCount, effect, cursor, edit)) {
        putEdit(page, edit, recordEvent(page, PageEvent{.placed = true}));
    } else if (page.replay.leftOut && !page.edits.blocks.empty()) {
        dropEdits(page);
    }
    ++page.placedEntries;
    addToSnotation(page.notation, effect, cursor);
    if (page.notation.typed >= page.notationLookAt) {
        boundNotation(page);
    }
}

} // namespace

void recordOnPage(PageRecord& page, const Entry& entry, const EntryEffect& effect, std::uint64_t cursor) {
    if (!effect.keystroke && effect.edit != nullptr) [[unlikely]] {
        return recordPlaced(page, entry, effect, cursor);
    }
    ReplayEdit edit;
    const bool edited = addReplayEntry(page.replay, entry.tickCount, effect, cursor, edit);
    if (page.replay.leftOut && !page.edits.blocks.empty()) [[unlikely]] {
        dropEdits(page);
    }
    if (!effect.keystroke) {
        if (page.comments.size() < commentsAtMost && page.commentBytes < commentBytesAtMost) {
            const std::string_view text = entry.text.substr(0, commentTextAtMost);
            page.comments.push_back({.tickCount = entry.tickCount, .entry = effect.entry, .text = std::string(text)});
            page.commentBytes += text.size();
        }
        if (!page.replay.leftOut) {
            if (page.commentRuns.empty() || page.commentRuns.back().first != page.replay.keystrokes) {
                page.commentRuns.emplace_back(page.replay.keystrokes, 0);
            }
            ++page.commentRuns.back().second;
        }
        return;
    }
    // The replay's edits before this one, placed text counted.
    const std::uint64_t index = page.notationKeystrokes + page.placedEntries;
    if (effect.earlierRevisionEnded != nullptr) [[unlikely]] {
        endRevision(page, *effect.earlierRevisionEnded, index);
    }
    // A replacement's removal begins and ends with its keystroke: it ends after it.
    const bool endsHere = effect.revisionEnded != nullptr && effect.revisionEnded->number == effect.revisionBegun &&
                          effect.revisionBegun > page.revisions.size();
    if (effect.revisionEnded != nullptr && !endsHere) {
        endRevision(page, *effect.revisionEnded, index);
    }
    if (page.notationKeystrokes >= maxReplayKeystrokes) {
        if (edited) {
            putEdit(page, edit, 0); // never: the replay holds fewer keystrokes than the notation
        }
        page.keystrokesDone = page.replay.leftOut;
        return;
    }
    if (effect.pause && page.pauses.size() < pausesAtMost) {
        page.pauses.push_back({.entry = effect.entry, .tickCount = entry.tickCount, .ticks = effect.interval.value_or(0),
                               .location = effect.location.value_or(PauseLocation::other), .place = effect.place});
    }
    if (edited) {
        putEdit(page, edit,
                recordEvent(page, PageEvent{.key = entry.key,
                                            .keyClass = effect.action.keyClass,
                                            .place = static_cast<std::int8_t>(effect.location ? static_cast<int>(effect.place) : -1),
                                            .pause = effect.pause}));
    }
    ++page.notationKeystrokes;
    if (effect.revisionBegun > page.revisions.size()) {
        page.notationRevisions = effect.revisionBegun;
        page.revisions.resize(effect.revisionBegun);
        PageRevision& r = page.revisions.back();
        r.entry = effect.entry;
        r.firstKeystroke = keystrokeIndex(index);
        r.endKeystroke = keystrokeIndex(index + 1);
    }
    if (endsHere) {
        endRevision(page, *effect.revisionEnded, index + 1);
    }
    addToSnotation(page.notation, effect, cursor);
    if (page.notation.typed >= page.notationLookAt) [[unlikely]] {
        boundNotation(page);
    }
}

void finishPage(PageRecord& page, const AnalysisEnd& end) {
    settleSnotation(page.notation);
    if (end.revisionEnded != nullptr) {
        endRevision(page, *end.revisionEnded, page.notationKeystrokes);
    }
}

void writeHtmlPage(OutputBuffer& out, const SessionAnalysis& a, const ProcessGraph& graph, const PageRecord& page,
                   std::string_view file) {
    const SessionFigures figures = sessionFigures(a);
    writeHtmlPage(out, FigureInput{a, figures}, graph, page, file);
}

void writeHtmlPage(OutputBuffer& out, const FigureInput& input, const ProcessGraph& graph, const PageRecord& page,
                   std::string_view file) {
    const SessionAnalysis& a = input.analysis;
    const EntryHeader header = a.header();
    const std::string name = htmlOfUtf8(pathText(file));
    const std::string date = dateText(header.day, header.month, header.year);
    const std::string creator = html(a.characters(), a.creator());
    put(out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n");
    put(out, pageSecurityPolicy);
    put(out, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
             "<meta name=\"generator\" content=\"typvue-stats\"/>\n<title>");
    put(out, name);
    put(out, "</title>\n<style>\n");
    put(out, pageStyle);
    put(out, "</style>\n</head>\n<body>\n<div class=\"title\">\n<h1 id=\"file\">");
    put(out, name);
    put(out, "</h1>\n<p>By <span id=\"creator\">" + creator + "</span>, log created <span id=\"log-date\">" + date + "</span> at <span id=\"log-start\">" +
                 a.timeOfDay(header.startTicks) + "</span>: " + std::to_string(a.keystrokes()) + " keystrokes, " +
                 std::to_string(a.comments()) + " comments.</p>\n</div>\n");
    // The graph and the replay first, side by side where there is room, so that the graph's
    // marker and the text it stands for are seen together.
    put(out, "<div class=\"process\">\n<section class=\"graph-pane\">\n<h2>Process graph</h2>\n<div class=\"graph\">\n");
    writeGraphElement(out, a, graph, file);
    put(out, "</div>\n</section>\n");
    writeReplayControls(out, a, page);
    put(out, "</div>\n");
    writeFigures(out, input);
    writeMeasures(out, input);
    writePauseList(out, a, page);
    writeRevisionList(out, a, page);
    writeComments(out, a, page);

    // The bounds are in bytes as written, the notes in characters: an escaped one takes more.
    put(out, "<h2>Final text</h2>\n<pre id=\"final-text\">");
    std::size_t written = 0;
    std::uint64_t shown = 0;
    for (const std::string_view chunk : textChunks(a.text())) {
        if (written >= finalTextBytes) {
            break;
        }
        written += putHtml(out, a.characters(), chunk, true);
        shown += chunk.size();
    }
    put(out, "</pre>\n");
    if (shown < a.text().length) {
        put(out, "<p class=\"note\">The text's first " + std::to_string(shown) + " of its " +
                     std::to_string(a.text().length) + " characters.</p>\n");
    }
    put(out, "<h2>S-notation</h2>\n<p class=\"snotation\" id=\"snotation\">");
    SnotationMarkup markup{.out = out, .analysis = a, .page = page};
    const bool notationCut = readSnotation(page.notation, markup);
    put(out, "</p>\n");
    const bool notationPart = page.notationKeystrokes < a.keystrokes();
    if (notationCut || notationPart) {
        const std::string cutPart = "the first " + std::to_string(markup.characters) + " of " +
                                    std::string(notationPart ? "their " : "the ") + std::to_string(page.notation.typed) +
                                    " characters typed";
        put(out, "<p class=\"note\">The S-notation " +
                     (notationPart ? "of the first " + std::to_string(page.notationKeystrokes) + " keystrokes" +
                                         (notationCut ? " shows " + cutPart : std::string())
                                   : "shows " + cutPart) +
                     ".</p>\n");
    }
    writeReplayData(out, a, page);
    put(out, "<script>//<![CDATA[\n");
    put(out, pageScript);
    put(out, "//]]>\n</script>\n</body>\n</html>\n");
}

} // namespace typvue
