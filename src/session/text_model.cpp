#include "session/text_model.h"

#include "session/cp437.h"

#include <algorithm>
#include <string_view>

namespace typvue {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

std::size_t lowBit(std::size_t i) {
    return i & (~i + 1);
}

std::size_t prefix(const std::vector<std::size_t>& tree, std::size_t count) {
    std::size_t sum = 0;
    for (std::size_t i = count; i > 0; i -= lowBit(i)) {
        sum += tree[i];
    }
    return sum;
}

void add(std::vector<std::size_t>& tree, std::size_t index, std::size_t delta, bool subtract) {
    for (std::size_t i = index + 1; i < tree.size(); i += lowBit(i)) {
        tree[i] = subtract ? tree[i] - delta : tree[i] + delta;
    }
}

struct ChunkFigures {
    std::size_t length;
    std::size_t newlines;
    std::size_t spaces;
};

ChunkFigures figuresOf(const std::string& chunk) {
    ChunkFigures f{chunk.size(), 0, 0};
    for (const char c : chunk) {
        f.newlines += c == '\n' ? 1u : 0u;
        f.spaces += isSpace(c) ? 1u : 0u;
    }
    return f;
}

void rebuild(TextModel& text) {
    text.hintValid = false;
    const std::size_t n = text.chunks.size();
    ChunkCounts& c = text.counts;
    c.length.assign(n + 1, 0);
    c.newlines.assign(n + 1, 0);
    c.spaces.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        const ChunkFigures f = figuresOf(text.chunks[i - 1]);
        c.length[i] += f.length;
        c.newlines[i] += f.newlines;
        c.spaces[i] += f.spaces;
        const std::size_t parent = i + lowBit(i);
        if (parent <= n) {
            c.length[parent] += c.length[i];
            c.newlines[parent] += c.newlines[i];
            c.spaces[parent] += c.spaces[i];
        }
    }
}

// A chunk holds its full capacity from the start, so growing never doubles it.
std::string newChunk(std::string_view bytes) {
    std::string chunk;
    chunk.reserve(chunkCapacity);
    chunk.assign(bytes);
    return chunk;
}

// A chunk added at the end: its tree node covers the chunks before it that its index spans.
void appendChunk(TextModel& text, std::string chunk) {
    ChunkCounts& c = text.counts;
    if (c.length.empty()) {
        c.length.push_back(0);
        c.newlines.push_back(0);
        c.spaces.push_back(0);
    }
    const ChunkFigures f = figuresOf(chunk);
    text.chunks.push_back(std::move(chunk));
    const std::size_t i = text.chunks.size();
    const std::size_t from = i - lowBit(i);
    c.length.push_back(f.length + prefix(c.length, i - 1) - prefix(c.length, from));
    c.newlines.push_back(f.newlines + prefix(c.newlines, i - 1) - prefix(c.newlines, from));
    c.spaces.push_back(f.spaces + prefix(c.spaces, i - 1) - prefix(c.spaces, from));
}

void addCharacter(TextModel& text, std::size_t chunk, char c, bool removed) {
    add(text.counts.length, chunk, 1, removed);
    if (c == '\n') {
        add(text.counts.newlines, chunk, 1, removed);
    }
    if (isSpace(c)) {
        add(text.counts.spaces, chunk, 1, removed);
    }
}

struct Place {
    std::size_t chunk;
    std::size_t offset;
};

// What a count or a search is about; `any` is every character.
enum class Kind { any, newline, space, nonSpace };

bool isKind(char c, Kind kind) {
    switch (kind) {
    case Kind::any:
        return true;
    case Kind::newline:
        return c == '\n';
    case Kind::space:
        return isSpace(c);
    case Kind::nonSpace:
        return !isSpace(c);
    }
    return false;
}

std::size_t nodeCount(const TextModel& text, Kind kind, std::size_t node) {
    switch (kind) {
    case Kind::any:
        return text.counts.length[node];
    case Kind::newline:
        return text.counts.newlines[node];
    case Kind::space:
        return text.counts.spaces[node];
    case Kind::nonSpace:
        return text.counts.length[node] - text.counts.spaces[node];
    }
    return 0;
}

// The Fenwick descent to the chunk that holds the `rank`-th (from 1) character of `kind`: its
// index (the chunk count when there are fewer), the rank left within it, and the length of
// the chunks before it.
struct Found {
    std::size_t chunk;
    std::size_t rank;
    std::size_t before;
};

Found findRank(const TextModel& text, Kind kind, std::size_t rank) {
    const std::size_t n = text.chunks.size();
    Found found{0, rank, 0};
    std::size_t step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    for (; step > 0; step /= 2) {
        if (found.chunk + step <= n && nodeCount(text, kind, found.chunk + step) < found.rank) {
            found.chunk += step;
            found.rank -= nodeCount(text, kind, found.chunk);
            found.before += text.counts.length[found.chunk];
        }
    }
    return found;
}

// The chunk and offset of position `pos`; a position between two chunks is the end of the
// first, so typing at the end of the text appends to its last chunk.
Place locate(TextModel& text, std::size_t pos) {
    if (text.hintValid && text.hintChunk < text.chunks.size() &&
        ((text.hintStart < pos && pos <= text.hintStart + text.chunks[text.hintChunk].size()) ||
         (pos == 0 && text.hintChunk == 0))) {
        return {text.hintChunk, pos - text.hintStart};
    }
    if (text.chunks.empty()) {
        return {0, 0};
    }
    // Edits happen in the chunk found last, so the hint's start stays true: it is set on
    // every search, the text's start included.
    const Found found = pos == 0 ? Found{0, 0, 0} : findRank(text, Kind::any, std::min(pos, text.length));
    const std::size_t index = found.chunk;
    const std::size_t before = found.before;
    text.hintChunk = index;
    text.hintStart = before;
    text.hintValid = true;
    return {index, pos - before};
}

// How many characters of `kind` stand before `pos`.
std::size_t countBefore(TextModel& text, Kind kind, std::size_t pos) {
    if (text.chunks.empty()) {
        return 0;
    }
    const Place at = locate(text, pos);
    std::size_t sum = 0;
    for (std::size_t i = at.chunk; i > 0; i -= lowBit(i)) {
        sum += nodeCount(text, kind, i);
    }
    // Counted without a branch per byte, so the scan of a chunk is cheap.
    const std::string& chunk = text.chunks[at.chunk];
    std::size_t newlines = 0;
    std::size_t spaces = 0;
    for (std::size_t i = 0; i < at.offset; ++i) {
        const char c = chunk[i];
        newlines += static_cast<std::size_t>(c == '\n');
        spaces += static_cast<std::size_t>(c == ' ' || c == '\t' || c == '\n');
    }
    switch (kind) {
    case Kind::any:
        return sum + at.offset;
    case Kind::newline:
        return sum + newlines;
    case Kind::space:
        return sum + spaces;
    case Kind::nonSpace:
        return sum + at.offset - spaces;
    }
    return sum;
}

// The position of the `rank`-th (from 1) character of `kind`, or the text's length when
// there are fewer.
std::size_t positionOf(const TextModel& text, Kind kind, std::size_t rank) {
    const Found found = findRank(text, kind, rank);
    if (found.chunk == text.chunks.size() || rank == 0) {
        return text.length;
    }
    const std::size_t index = found.chunk;
    const std::size_t before = found.before;
    rank = found.rank;
    const std::string& chunk = text.chunks[index];
    if (kind == Kind::newline) {
        for (std::size_t at = chunk.find('\n'); at != std::string::npos; at = chunk.find('\n', at + 1)) {
            if (--rank == 0) {
                return before + at;
            }
        }
        return text.length;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (isKind(chunk[i], kind) && --rank == 0) {
            return before + i;
        }
    }
    return text.length;
}

// Lines are short next to chunks, so the newline that bounds a line is looked for in the
// cursor's own chunk first, and only past it through the counts.
std::size_t lineStartOf(TextModel& text, std::size_t pos) {
    if (text.chunks.empty()) {
        return 0;
    }
    const Place at = locate(text, pos);
    const std::string& chunk = text.chunks[at.chunk];
    if (at.offset > 0) {
        const std::size_t found = chunk.rfind('\n', at.offset - 1);
        if (found != std::string::npos) {
            return pos - at.offset + found + 1;
        }
    }
    const std::size_t line = prefix(text.counts.newlines, at.chunk);
    return line == 0 ? 0 : positionOf(text, Kind::newline, line) + 1;
}

// Where the line holding `pos` ends: its newline, or the text's end.
std::size_t lineEndOf(TextModel& text, std::size_t pos) {
    if (text.chunks.empty()) {
        return 0;
    }
    const Place at = locate(text, pos);
    const std::string& chunk = text.chunks[at.chunk];
    const std::size_t found = chunk.find('\n', at.offset);
    if (found != std::string::npos) {
        return pos - at.offset + found;
    }
    return positionOf(text, Kind::newline, prefix(text.counts.newlines, at.chunk + 1) + 1);
}

// Chunks shrunk by removals join a neighbour, so small chunks cannot pile up.
void removeFrom(TextModel& text, Place at) {
    std::string& chunk = text.chunks[at.chunk];
    const char c = chunk[at.offset];
    chunk.erase(at.offset, 1);
    --text.length;
    text.newlines -= c == '\n' ? 1 : 0;
    if (chunk.empty()) {
        // The last chunk leaves the trees as they are: no node before it counts it.
        if (at.chunk + 1 == text.chunks.size()) {
            text.chunks.pop_back();
            text.counts.length.pop_back();
            text.counts.newlines.pop_back();
            text.counts.spaces.pop_back();
            text.hintValid = false;
            return;
        }
        text.chunks.erase(text.chunks.begin() + static_cast<std::ptrdiff_t>(at.chunk));
        rebuild(text);
        return;
    }
    if (chunk.size() < chunkCapacity / 4) {
        for (const std::size_t other : {at.chunk + 1, at.chunk - 1}) {
            const bool fits = other < text.chunks.size() &&
                              text.chunks[other].size() + chunk.size() <= chunkCapacity;
            if (fits) {
                const std::size_t first = std::min(other, at.chunk);
                text.chunks[first] += text.chunks[first + 1];
                text.chunks.erase(text.chunks.begin() + static_cast<std::ptrdiff_t>(first) + 1);
                rebuild(text);
                return;
            }
        }
    }
    addCharacter(text, at.chunk, c, true);
}

} // namespace

void insertCharacter(TextModel& text, char c) {
    ++text.length;
    text.newlines += c == '\n' ? 1 : 0;
    const std::size_t pos = text.cursor++;
    // Typing at the end of the text, the common case: the last chunk's own tree nodes are
    // the only ones that count it, and no chunk's start moves, so the hint stays true.
    if (pos + 1 == text.length && !text.chunks.empty() && text.chunks.back().size() < chunkCapacity) {
        const std::size_t last = text.chunks.size();
        text.chunks.back().push_back(c);
        ++text.counts.length[last];
        text.counts.newlines[last] += c == '\n' ? 1u : 0u;
        text.counts.spaces[last] += isSpace(c) ? 1u : 0u;
        return;
    }
    if (text.chunks.empty()) {
        appendChunk(text, newChunk({&c, 1}));
        return;
    }
    Place at = locate(text, pos);
    if (std::string& chunk = text.chunks[at.chunk]; chunk.size() < chunkCapacity) {
        if (at.offset == chunk.size()) {
            chunk.push_back(c); // typing at the end, the common case
        } else {
            chunk.insert(at.offset, 1, c);
        }
        addCharacter(text, at.chunk, c, false);
        return;
    }
    // A full chunk. At its end, the next chunk's start will do, or a new chunk; in its middle
    // it splits in two halves.
    const bool atEnd = at.offset == chunkCapacity;
    if (atEnd && at.chunk + 1 == text.chunks.size()) {
        appendChunk(text, newChunk({&c, 1}));
        return;
    }
    if (atEnd && text.chunks[at.chunk + 1].size() < chunkCapacity) {
        text.chunks[at.chunk + 1].insert(0, 1, c);
        addCharacter(text, at.chunk + 1, c, false);
        return;
    }
    std::string& full = text.chunks[at.chunk];
    std::string tail = atEnd ? newChunk({&c, 1}) : newChunk(std::string_view(full).substr(chunkCapacity / 2));
    if (!atEnd) {
        full.resize(chunkCapacity / 2);
        if (at.offset <= full.size()) {
            full.insert(at.offset, 1, c);
        } else {
            tail.insert(at.offset - full.size(), 1, c);
        }
    }
    text.chunks.insert(text.chunks.begin() + static_cast<std::ptrdiff_t>(at.chunk) + 1,
                       std::move(tail));
    rebuild(text);
}

bool removeBeforeCursor(TextModel& text) {
    if (text.cursor == 0) {
        return false;
    }
    // The position after the character lies inside its chunk, past its first byte.
    Place at = locate(text, text.cursor);
    --at.offset;
    --text.cursor;
    removeFrom(text, at);
    return true;
}

bool removeAtCursor(TextModel& text) {
    if (text.cursor == text.length) {
        return false;
    }
    Place at = locate(text, text.cursor);
    if (at.offset == text.chunks[at.chunk].size()) {
        at = {at.chunk + 1, 0};
    }
    removeFrom(text, at);
    return true;
}

void moveLeft(TextModel& text) {
    text.cursor -= text.cursor > 0 ? 1 : 0;
}

void moveRight(TextModel& text) {
    text.cursor += text.cursor < text.length ? 1 : 0;
}

void moveLineStart(TextModel& text) {
    text.cursor = lineStartOf(text, text.cursor);
}

void moveLineEnd(TextModel& text) {
    text.cursor = lineEndOf(text, text.cursor);
}

void moveLineUp(TextModel& text) {
    const std::size_t start = lineStartOf(text, text.cursor);
    if (start == 0) {
        return;
    }
    const std::size_t column = text.cursor - start;
    const std::size_t previousStart = lineStartOf(text, start - 1);
    text.cursor = previousStart + std::min(column, start - 1 - previousStart);
}

void moveLineDown(TextModel& text) {
    const std::size_t end = lineEndOf(text, text.cursor);
    if (end == text.length) {
        return;
    }
    const std::size_t column = text.cursor - lineStartOf(text, text.cursor);
    const std::size_t nextStart = end + 1;
    text.cursor = nextStart + std::min(column, lineEndOf(text, nextStart) - nextStart);
}

void moveWordLeft(TextModel& text) {
    // The last non-space before the cursor, then the last space before that one.
    const std::size_t nonSpaces = countBefore(text, Kind::nonSpace, text.cursor);
    if (nonSpaces == 0) {
        text.cursor = 0;
        return;
    }
    const std::size_t wordEnd = positionOf(text, Kind::nonSpace, nonSpaces) + 1;
    const std::size_t spaces = countBefore(text, Kind::space, wordEnd);
    text.cursor = spaces == 0 ? 0 : positionOf(text, Kind::space, spaces) + 1;
}

void moveWordRight(TextModel& text) {
    const std::size_t wordEnd =
        positionOf(text, Kind::space, countBefore(text, Kind::space, text.cursor) + 1);
    text.cursor = positionOf(text, Kind::nonSpace, countBefore(text, Kind::nonSpace, wordEnd) + 1);
}

void moveTextStart(TextModel& text) {
    text.cursor = 0;
}

void moveTextEnd(TextModel& text) {
    text.cursor = text.length;
}

std::string takeTextUtf8(TextModel& text) {
    std::string all;
    all.reserve(text.length);
    for (std::string& chunk : text.chunks) {
        appendUtf8(all, chunk);
        std::string().swap(chunk);
    }
    text = TextModel{};
    return all;
}

} // namespace typvue
