#include "session/text_model.h"

#include "session/cp437.h"

#include <algorithm>
#include <string_view>

namespace typvue {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

TextCounts countsOf(std::string_view bytes) {
    TextCounts counts{bytes.size(), 0, 0};
    for (const char c : bytes) {
        counts.newlines += c == '\n' ? 1u : 0u;
        counts.spaces += isSpace(c) ? 1u : 0u;
    }
    return counts;
}

TextCounts countsOf(char c) {
    return {1, c == '\n' ? 1u : 0u, isSpace(c) ? 1u : 0u};
}

// Counts only ever change by what was added or taken, so unsigned wrap-around gives the
// right totals even for a change that takes away.
void add(TextCounts& to, const TextCounts& counts) {
    to.length += counts.length;
    to.newlines += counts.newlines;
    to.spaces += counts.spaces;
}

TextCounts difference(const TextCounts& now, const TextCounts& before) {
    return {now.length - before.length, now.newlines - before.newlines, now.spaces - before.spaces};
}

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

std::size_t countOf(const TextCounts& counts, Kind kind) {
    switch (kind) {
    case Kind::any:
        return counts.length;
    case Kind::newline:
        return counts.newlines;
    case Kind::space:
        return counts.spaces;
    case Kind::nonSpace:
        return counts.length - counts.spaces;
    }
    return 0;
}

// Brings the counts above the dirty chunk up to date.
void settle(TextModel& text) {
    if (text.dirtyChunk == 0) {
        return;
    }
    const TextCounts change = difference(text.chunks[text.dirtyChunk].own, text.dirtyCounted);
    for (std::uint32_t n = text.dirtyChunk; n != 0; n = text.chunks[n].parent) {
        add(text.chunks[n].subtree, change);
    }
    text.dirtyChunk = 0;
}

// A chunk's own counts changed; the counts before any other chunk may have changed too.
void setOwn(TextModel& text, std::uint32_t id, const TextCounts& counts) {
    if (id != text.hintChunk) {
        text.hintChunk = 0;
    }
    if (id != text.dirtyChunk) {
        settle(text);
        text.dirtyChunk = id;
        text.dirtyCounted = text.chunks[id].own;
    }
    text.chunks[id].own = counts;
}

void countAdded(TextModel& text, std::uint32_t id, char c) {
    TextCounts counts = text.chunks[id].own;
    add(counts, countsOf(c));
    setOwn(text, id, counts);
}

void countRemoved(TextModel& text, std::uint32_t id, char c) {
    setOwn(text, id, difference(text.chunks[id].own, countsOf(c)));
}

// A chunk of a few bytes lives in the string itself; one that outgrows it takes its full
// capacity at once, since growing by doubling would overshoot the capacity.
void makeRoom(std::string& bytes) {
    if (bytes.size() == bytes.capacity()) {
        bytes.reserve(chunkCapacity);
    }
}

void pull(TextModel& text, std::uint32_t id) {
    Chunk& chunk = text.chunks[id];
    chunk.subtree = chunk.own;
    add(chunk.subtree, text.chunks[chunk.left].subtree);
    add(chunk.subtree, text.chunks[chunk.right].subtree);
}

// Turns chunk `x` and its parent round, so that `x` takes the parent's place; the text order
// stays as it was.
void rotateUp(TextModel& text, std::uint32_t x) {
    const std::uint32_t p = text.chunks[x].parent;
    const std::uint32_t g = text.chunks[p].parent;
    const bool fromLeft = text.chunks[p].left == x;
    const std::uint32_t moved = fromLeft ? text.chunks[x].right : text.chunks[x].left;
    (fromLeft ? text.chunks[p].left : text.chunks[p].right) = moved;
    (fromLeft ? text.chunks[x].right : text.chunks[x].left) = p;
    if (moved != 0) {
        text.chunks[moved].parent = p;
    }
    text.chunks[p].parent = x;
    text.chunks[x].parent = g;
    if (g == 0) {
        text.root = x;
    } else {
        (text.chunks[g].left == p ? text.chunks[g].left : text.chunks[g].right) = x;
    }
    pull(text, p);
    pull(text, x);
}

std::uint32_t newChunk(TextModel& text, std::string_view bytes) {
    std::uint32_t id = 0;
    if (text.freeChunks.empty()) {
        id = static_cast<std::uint32_t>(text.chunks.size());
        text.chunks.emplace_back();
    } else {
        id = text.freeChunks.back();
        text.freeChunks.pop_back();
    }
    Chunk& chunk = text.chunks[id];
    chunk.bytes.assign(bytes);
    makeRoom(chunk.bytes);
    chunk.own = countsOf(bytes);
    chunk.subtree = chunk.own;
    // xorshift32: the priorities that keep the tree balanced whatever the order of edits
    text.random ^= text.random << 13;
    text.random ^= text.random >> 17;
    text.random ^= text.random << 5;
    chunk.priority = text.random;
    return id;
}

// Puts the new chunk `id` into the text right after chunk `after` (0: at the start).
void insertChunkAfter(TextModel& text, std::uint32_t after, std::uint32_t id) {
    settle(text);
    text.hintChunk = 0;
    const std::uint32_t next = after != 0 ? text.chunks[after].next : text.first;
    text.chunks[id].previous = after;
    text.chunks[id].next = next;
    (after != 0 ? text.chunks[after].next : text.first) = id;
    (next != 0 ? text.chunks[next].previous : text.last) = id;

    // In the tree it starts as a leaf between its neighbours: the right child of `after`, or,
    // when that is taken, the left child of `next`, the first chunk below it.
    std::uint32_t parent = 0;
    if (after != 0 && text.chunks[after].right == 0) {
        parent = after;
        text.chunks[after].right = id;
    } else if (next != 0) {
        parent = next;
        text.chunks[next].left = id;
    } else {
        text.root = id;
    }
    text.chunks[id].parent = parent;
    for (std::uint32_t n = parent; n != 0; n = text.chunks[n].parent) {
        add(text.chunks[n].subtree, text.chunks[id].own);
    }
    while (text.chunks[id].parent != 0 && text.chunks[text.chunks[id].parent].priority < text.chunks[id].priority) {
        rotateUp(text, id);
    }
}

void eraseChunk(TextModel& text, std::uint32_t id) {
    settle(text);
    text.hintChunk = 0;
    // Turned down below its children until it is a leaf, then cut off.
    for (;;) {
        const Chunk& chunk = text.chunks[id];
        if (chunk.left == 0 && chunk.right == 0) {
            break;
        }
        const bool leftUp = chunk.right == 0 ||
                            (chunk.left != 0 && text.chunks[chunk.left].priority > text.chunks[chunk.right].priority);
        rotateUp(text, leftUp ? chunk.left : chunk.right);
    }
    const std::uint32_t parent = text.chunks[id].parent;
    if (parent == 0) {
        text.root = 0;
    } else {
        (text.chunks[parent].left == id ? text.chunks[parent].left : text.chunks[parent].right) = 0;
    }
    const TextCounts gone = text.chunks[id].own;
    for (std::uint32_t n = parent; n != 0; n = text.chunks[n].parent) {
        add(text.chunks[n].subtree, difference(TextCounts{}, gone));
    }
    const std::uint32_t previous = text.chunks[id].previous;
    const std::uint32_t next = text.chunks[id].next;
    (previous != 0 ? text.chunks[previous].next : text.first) = next;
    (next != 0 ? text.chunks[next].previous : text.last) = previous;
    text.chunks[id] = Chunk{};
    text.freeChunks.push_back(id);
}

// The chunk that holds the `rank`-th (from 1) character of `kind`, the rank left within it,
// and the counts of the chunks before it; chunk 0 when there are fewer.
struct Found {
    std::uint32_t chunk;
    std::size_t rank;
    TextCounts before;
};

Found findRank(TextModel& text, Kind kind, std::size_t rank) {
    settle(text);
    Found found{0, rank, {}};
    for (std::uint32_t n = text.root; n != 0;) {
        const Chunk& chunk = text.chunks[n];
        const TextCounts& left = text.chunks[chunk.left].subtree;
        if (countOf(left, kind) >= found.rank) {
            n = chunk.left;
            continue;
        }
        found.rank -= countOf(left, kind);
        add(found.before, left);
        if (countOf(chunk.own, kind) >= found.rank) {
            found.chunk = n;
            return found;
        }
        found.rank -= countOf(chunk.own, kind);
        add(found.before, chunk.own);
        n = chunk.right;
    }
    return found;
}

struct Place {
    std::uint32_t chunk;
    std::size_t offset;
    TextCounts before; // the counts of the chunks before it
};

// The chunk and offset of position `pos`; a position between two chunks is the end of the
// first, so typing at the end of the text appends to its last chunk.
Place locate(TextModel& text, std::size_t pos) {
    if (text.hintChunk != 0) {
        const std::size_t start = text.hintBefore.length;
        if ((start < pos && pos <= start + text.chunks[text.hintChunk].bytes.size()) ||
            (pos == 0 && text.hintChunk == text.first)) {
            return {text.hintChunk, pos - start, text.hintBefore};
        }
    }
    if (text.root == 0) {
        return {0, 0, {}};
    }
    const Found found = pos == 0 ? Found{text.first, 0, {}} : findRank(text, Kind::any, std::min(pos, text.length));
    text.hintChunk = found.chunk;
    text.hintBefore = found.before;
    return {found.chunk, pos - found.before.length, found.before};
}

// How many characters of `kind` stand before `pos`. The chunk is counted from its nearer end,
// so a position at either end of a chunk costs no scan.
std::size_t countBefore(TextModel& text, Kind kind, std::size_t pos) {
    if (text.root == 0) {
        return 0;
    }
    const Place at = locate(text, pos);
    const Chunk& chunk = text.chunks[at.chunk];
    const std::string_view bytes = chunk.bytes;
    TextCounts counts = at.before;
    if (at.offset * 2 <= bytes.size()) {
        add(counts, countsOf(bytes.substr(0, at.offset)));
    } else {
        add(counts, difference(chunk.own, countsOf(bytes.substr(at.offset))));
    }
    return countOf(counts, kind);
}

// The position of the `rank`-th (from 1) character of `kind`, or the text's length when
// there are fewer. Within its chunk it is looked for from the nearer end.
std::size_t positionOf(TextModel& text, Kind kind, std::size_t rank) {
    if (rank == 0) {
        return text.length;
    }
    const Found found = findRank(text, kind, rank);
    if (found.chunk == 0) {
        return text.length;
    }
    const std::string& bytes = text.chunks[found.chunk].bytes;
    const std::size_t inChunk = countOf(text.chunks[found.chunk].own, kind);
    const bool forward = found.rank * 2 <= inChunk;
    std::size_t left = forward ? found.rank : inChunk - found.rank + 1;
    if (kind == Kind::newline) {
        for (std::size_t at = forward ? bytes.find('\n') : bytes.rfind('\n'); at != std::string::npos;
             at = forward ? bytes.find('\n', at + 1) : (at == 0 ? std::string::npos : bytes.rfind('\n', at - 1))) {
            if (--left == 0) {
                return found.before.length + at;
            }
        }
        return text.length;
    }
    for (std::size_t step = 0; step < bytes.size(); ++step) {
        const std::size_t i = forward ? step : bytes.size() - 1 - step;
        if (isKind(bytes[i], kind) && --left == 0) {
            return found.before.length + i;
        }
    }
    return text.length;
}

// Lines are short next to chunks, so the newline that bounds a line is looked for in the
// cursor's own chunk first, and only past it through the counts.
std::size_t lineStartOf(TextModel& text, std::size_t pos) {
    if (text.root == 0) {
        return 0;
    }
    const Place at = locate(text, pos);
    const std::string& chunk = text.chunks[at.chunk].bytes;
    if (at.offset > 0) {
        const std::size_t found = chunk.rfind('\n', at.offset - 1);
        if (found != std::string::npos) {
            return pos - at.offset + found + 1;
        }
    }
    const std::size_t line = at.before.newlines;
    return line == 0 ? 0 : positionOf(text, Kind::newline, line) + 1;
}

// Where the line holding `pos` ends: its newline, or the text's end.
std::size_t lineEndOf(TextModel& text, std::size_t pos) {
    if (text.root == 0) {
        return 0;
    }
    const Place at = locate(text, pos);
    const std::string& chunk = text.chunks[at.chunk].bytes;
    const std::size_t found = chunk.find('\n', at.offset);
    if (found != std::string::npos) {
        return pos - at.offset + found;
    }
    const std::size_t through = at.before.newlines + text.chunks[at.chunk].own.newlines;
    return positionOf(text, Kind::newline, through + 1);
}

// Chunk `from` taken into chunk `into`, the one before it.
void join(TextModel& text, std::uint32_t into, std::uint32_t from) {
    std::string& joined = text.chunks[into].bytes;
    joined.reserve(chunkCapacity);
    joined += text.chunks[from].bytes;
    TextCounts counts = text.chunks[into].own;
    add(counts, text.chunks[from].own);
    setOwn(text, into, counts);
    eraseChunk(text, from);
}

// Chunks shrunk by removals join a neighbour, so small chunks cannot pile up.
void removeFrom(TextModel& text, Place at) {
    std::string& chunk = text.chunks[at.chunk].bytes;
    const char c = chunk[at.offset];
    chunk.erase(at.offset, 1);
    --text.length;
    text.newlines -= c == '\n' ? 1 : 0;
    countRemoved(text, at.chunk, c);
    if (chunk.empty()) {
        eraseChunk(text, at.chunk);
        return;
    }
    if (chunk.size() >= chunkCapacity / 4) {
        return;
    }
    const std::uint32_t next = text.chunks[at.chunk].next;
    const std::uint32_t previous = text.chunks[at.chunk].previous;
    const auto fits = [&text, &chunk](std::uint32_t other) {
        return other != 0 && text.chunks[other].bytes.size() + chunk.size() <= chunkCapacity;
    };
    if (fits(next)) {
        join(text, at.chunk, next);
    } else if (fits(previous)) {
        join(text, previous, at.chunk);
    }
}

} // namespace

void insertCharacter(TextModel& text, char c) {
    ++text.length;
    text.newlines += c == '\n' ? 1 : 0;
    const std::size_t pos = text.cursor++;
    // Typing at the end of the text, the common case: the last chunk takes it, with no search.
    if (pos + 1 == text.length && text.last != 0 && text.chunks[text.last].bytes.size() < chunkCapacity) {
        std::string& chunk = text.chunks[text.last].bytes;
        makeRoom(chunk);
        chunk.push_back(c);
        countAdded(text, text.last, c);
        return;
    }
    if (text.root == 0) {
        insertChunkAfter(text, 0, newChunk(text, {&c, 1}));
        return;
    }
    const Place at = locate(text, pos);
    if (std::string& chunk = text.chunks[at.chunk].bytes; chunk.size() < chunkCapacity) {
        makeRoom(chunk);
        chunk.insert(at.offset, 1, c);
        countAdded(text, at.chunk, c);
        return;
    }
    // A full chunk. At its end, the next chunk's start will do, or a new chunk; in its middle
    // it splits in two halves.
    const std::uint32_t next = text.chunks[at.chunk].next;
    if (at.offset == chunkCapacity) {
        if (next != 0 && text.chunks[next].bytes.size() < chunkCapacity) {
            makeRoom(text.chunks[next].bytes);
            text.chunks[next].bytes.insert(0, 1, c);
            countAdded(text, next, c);
        } else {
            insertChunkAfter(text, at.chunk, newChunk(text, {&c, 1}));
        }
        return;
    }
    constexpr std::size_t half = chunkCapacity / 2;
    // A copy first: a new chunk may move the chunks.
    const std::string tailBytes = text.chunks[at.chunk].bytes.substr(half);
    const std::uint32_t tail = newChunk(text, tailBytes);
    text.chunks[at.chunk].bytes.resize(half);
    setOwn(text, at.chunk, countsOf(text.chunks[at.chunk].bytes));
    insertChunkAfter(text, at.chunk, tail);
    const std::uint32_t into = at.offset <= half ? at.chunk : tail;
    text.chunks[into].bytes.insert(at.offset <= half ? at.offset : at.offset - half, 1, c);
    countAdded(text, into, c);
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
    Place at = locate(text, text.cursor + 1);
    --at.offset;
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

int characterAt(TextModel& text, std::size_t pos) {
    if (pos >= text.length) {
        return -1;
    }
    // The place after the character lies inside its chunk, past its first byte.
    const Place at = locate(text, pos + 1);
    return static_cast<unsigned char>(text.chunks[at.chunk].bytes[at.offset - 1]);
}

CursorContext cursorContext(TextModel& text) {
    CursorContext context;
    const std::size_t cursor = text.cursor;
    if (cursor == 0) {
        return context;
    }
    // The cursor's own chunk mostly decides it: the last non-blank is seldom far back.
    const Place at = locate(text, cursor);
    const std::string& bytes = text.chunks[at.chunk].bytes;
    context.before = static_cast<unsigned char>(bytes[at.offset - 1]);
    for (std::size_t i = at.offset; i-- > 0;) {
        const char c = bytes[i];
        if (c == '\n') {
            return context;
        }
        if (c != ' ' && c != '\t') {
            context.lineBlank = false;
            context.lastNonBlank = static_cast<unsigned char>(c);
            return context;
        }
    }
    // A line holds no newline, so its non-blanks are its non-spaces.
    const std::size_t lineStart = lineStartOf(text, cursor);
    const std::size_t nonSpaces = countBefore(text, Kind::nonSpace, cursor);
    if (lineStart == cursor || countBefore(text, Kind::nonSpace, lineStart) == nonSpaces) {
        return context;
    }
    context.lineBlank = false;
    context.lastNonBlank = characterAt(text, positionOf(text, Kind::nonSpace, nonSpaces));
    return context;
}

std::string_view TextChunkIterator::operator*() const {
    return text->chunks[chunk].bytes;
}

TextChunkIterator& TextChunkIterator::operator++() {
    chunk = text->chunks[chunk].next;
    return *this;
}

TextChunkIterator TextChunks::begin() const {
    return {text, text->first};
}

TextChunkIterator TextChunks::end() const {
    return {text, 0};
}

TextChunks textChunks(const TextModel& text) {
    return {&text};
}

std::string textUtf8(const TextModel& text) {
    std::string all;
    all.reserve(text.length);
    for (const std::string_view chunk : textChunks(text)) {
        appendUtf8(all, chunk);
    }
    return all;
}

} // namespace typvue
