#include "session/text_model.h"

#include "log/log_characters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>

namespace typvue {

namespace {

// Without a branch: which characters are typed is anyone's guess, so a branch on each of the
// three would be mispredicted again and again. Bits 9, 10 and 32 stand for tab, newline and
// the blank.
constexpr std::uint64_t spaceBits = std::uint64_t{1} << '\t' | std::uint64_t{1} << '\n' | std::uint64_t{1} << ' ';

bool isSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (static_cast<std::uint64_t>(u <= ' ') & (spaceBits >> (u & 63)) & 1) != 0;
}

TextCounts countsOf(std::string_view bytes) {
    // Three plain sums, which the compiler does many bytes at a time: a chunk split counts half
    // a chunk.
    std::size_t newlines = 0;
    std::size_t tabs = 0;
    std::size_t blanks = 0;
    for (const char c : bytes) {
        newlines += c == '\n' ? 1u : 0u;
        tabs += c == '\t' ? 1u : 0u;
        blanks += c == ' ' ? 1u : 0u;
    }
    return {bytes.size(), newlines, newlines + tabs + blanks};
}

TextCounts countsOf(char c) {
    return {1, static_cast<std::size_t>(c == '\n'), static_cast<std::size_t>(isSpace(c))};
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
[[gnu::noinline]] void settle(TextModel& text) {
    if (text.dirtyChunk == 0) {
        return;
    }
    const TextCounts change = difference(text.chunks[text.dirtyChunk].own, text.dirtyCounted);
    for (std::uint32_t n = text.dirtyChunk; n != 0; n = text.chunks[n].parent) {
        add(text.chunks[n].subtree, change);
    }
    text.dirtyChunk = 0;
}

void forgetEdges(Chunk& chunk) {
    chunk.edgesKnown = false;
    std::fill(std::begin(chunk.firstOf), std::end(chunk.firstOf), unknownEdge);
    std::fill(std::begin(chunk.lastOf), std::end(chunk.lastOf), unknownEdge);
}

void remember(TextModel& text, std::uint32_t id, const TextCounts& before) {
    if (text.hints[0].chunk != id) {
        text.hints[1] = text.hints[0];
    }
    text.hints[0] = {id, before};
}

void forgetHints(TextModel& text) {
    text.hints[0] = {};
    text.hints[1] = {};
}

// The whole text's counts, without bringing the tree up to date.
TextCounts totalCounts(const TextModel& text) {
    TextCounts total = text.chunks[text.root].subtree;
    if (text.dirtyChunk != 0) {
        add(total, difference(text.chunks[text.dirtyChunk].own, text.dirtyCounted));
    }
    return total;
}

// A chunk's own counts changed, and so may have the counts before any chunk after it. A
// remembered chunk known to come before it keeps its place.
// Before chunk `id`'s own counts change: the hints past it and the counts above it are kept
// right.
[[gnu::always_inline]] inline void touchOwn(TextModel& text, std::uint32_t id, bool lastChunk = false) {
    // No chunk comes after the last, so every remembered chunk keeps its counts before it.
    if (lastChunk) {
        if (id != text.dirtyChunk) {
            settle(text);
            text.dirtyChunk = id;
            text.dirtyCounted = text.chunks[id].own;
        }
        return;
    }
    ChunkHint* hints = text.hints;
    if (hints[0].chunk != id && hints[1].chunk != id) {
        hints[0].chunk = 0;
        hints[1].chunk = 0;
    } else {
        const bool latest = hints[0].chunk == id;
        ChunkHint& other = latest ? hints[1] : hints[0];
        if (other.before.length > (latest ? hints[0] : hints[1]).before.length) {
            other.chunk = 0;
        }
    }
    if (id != text.dirtyChunk) {
        settle(text);
        text.dirtyChunk = id;
        text.dirtyCounted = text.chunks[id].own;
    }
}

void setOwn(TextModel& text, std::uint32_t id, const TextCounts& counts) {
    touchOwn(text, id);
    text.chunks[id].own = counts;
}


// A first and last of one kind, as far as known, with a byte of that kind at `at`.
void noteEdge(std::uint16_t& first, std::uint16_t& last, std::size_t at) {
    if (first != unknownEdge && at < first) {
        first = static_cast<std::uint16_t>(at);
    }
    // An unknown last, the largest value, stays unknown.
    last = static_cast<std::uint16_t>(std::max<std::size_t>(last, at));
}

// Byte `c` was put in at `at`, which is where it stands among the chunk's bytes too: an
// insert goes just before the gap, or at the end of a chunk without one. The edges the chunk
// remembers are where their bytes stand in the string, which an insert into the gap moves
// none of, so only the kinds of `c` can change.
[[gnu::always_inline]] inline void countAdded(TextModel& text, std::uint32_t id, char c, std::size_t at,
                                             bool lastChunk = false) {
    Chunk& chunk = text.chunks[id];
    if (chunk.edgesKnown) {
        const std::size_t k = isSpace(c) ? 1 : 2;
        noteEdge(chunk.firstOf[k], chunk.lastOf[k], at);
        if (c == '\n') {
            noteEdge(chunk.firstOf[0], chunk.lastOf[0], at);
        }
    }
    // Added in place: a copy of the counts handed over would be stored and read back at once.
    touchOwn(text, id, lastChunk);
    add(chunk.own, countsOf(c));
}

// Byte `c` was taken from where the string held it, `stood`, now in the gap; a first or last
// of its kind that it was is forgotten. The others stay where they stood.
void countRemoved(TextModel& text, std::uint32_t id, char c, std::size_t stood) {
    Chunk& chunk = text.chunks[id];
    if (chunk.edgesKnown) {
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::uint16_t* edge : {&chunk.firstOf[k], &chunk.lastOf[k]}) {
                *edge = *edge == stood ? unknownEdge : *edge;
            }
        }
    }
    setOwn(text, id, difference(chunk.own, countsOf(c)));
}

// A chunk of a few bytes lives in the string itself; one that outgrows it takes its full
// capacity at once, since growing by doubling would overshoot the capacity.
void makeRoom(std::string& bytes) {
    if (bytes.size() == bytes.capacity()) {
        bytes.reserve(chunkCapacity);
    }
}

// The character at `at` among the chunk's characters.
char byteAt(const Chunk& chunk, std::size_t at) {
    return chunk.bytes[at < chunk.gapAt ? at : at + chunk.gapSize];
}

// Moves the chunk's gap to just before its character `at`: the characters between the old
// place and the new cross it. Out of line, as is opening a gap: typing at one place needs
// neither, and the keystroke loop that the edits are inlined into stays small.
[[gnu::noinline]] void moveGap(Chunk& chunk, std::size_t at) {
    char* data = chunk.bytes.data();
    const std::size_t gapAt = chunk.gapAt;
    const std::size_t gap = chunk.gapSize;
    // The edges remembered among the bytes that move, move with them; an unknown one lies
    // past every byte.
    const auto shift = [&chunk](std::size_t from, std::size_t to, std::size_t by) {
        for (std::uint16_t* edges : {chunk.firstOf, chunk.lastOf}) {
            for (std::size_t k = 0; k < 3; ++k) {
                edges[k] = static_cast<std::uint16_t>(edges[k] >= from && edges[k] < to ? edges[k] + by : edges[k]);
            }
        }
    };
    if (at < gapAt) {
        std::memmove(data + at + gap, data + at, gapAt - at);
        if (chunk.edgesKnown) {
            shift(at, gapAt, gap);
        }
    } else {
        std::memmove(data + gapAt, data + gapAt + gap, at - gapAt);
        if (chunk.edgesKnown) {
            shift(gapAt + gap, at + gap, 0 - gap);
        }
    }
    chunk.gapAt = static_cast<std::uint16_t>(at);
}

// A chunk with a gap takes its full capacity, the room past its characters the gap: so a
// chunk of fewer bytes has none, and typing at the text's end needs to ask nothing else.
[[gnu::noinline]] void openGap(Chunk& chunk) {
    const std::size_t size = chunk.bytes.size();
    chunk.bytes.resize(chunkCapacity);
    chunk.gapAt = static_cast<std::uint16_t>(size);
    chunk.gapSize = static_cast<std::uint16_t>(chunkCapacity - size);
}

// Byte `c` put in at `at` of a chunk with room for it: at the end of a chunk without a gap, or
// into the gap, moved there first.
void insertByte(Chunk& chunk, std::size_t at, char c) {
    if (chunk.gapSize == 0) {
        if (at == chunk.bytes.size()) {
            makeRoom(chunk.bytes);
            chunk.bytes.push_back(c);
            return;
        }
        openGap(chunk);
    }
    if (at != chunk.gapAt) {
        moveGap(chunk, at);
    }
    chunk.bytes[chunk.gapAt] = c;
    ++chunk.gapAt;
    --chunk.gapSize;
}

// Read by a structured binding, which cppcheck does not see as a use.
struct Removed {
    // cppcheck-suppress unusedStructMember
    char c;
    // cppcheck-suppress unusedStructMember
    std::size_t stood; // where the string held it
};

// Takes the chunk's character `at` out: the gap widens over it, moved next to it first unless
// it stands just before or after the gap.
Removed removeByte(Chunk& chunk, std::size_t at) {
    if (chunk.gapSize == 0) {
        if (at + 1 == chunk.bytes.size()) {
            const char c = chunk.bytes.back();
            chunk.bytes.pop_back();
            return {c, at};
        }
        openGap(chunk);
    }
    if (at == chunk.gapAt) {
        const std::size_t stood = at + chunk.gapSize++;
        return {chunk.bytes[stood], stood};
    }
    if (at + 1 != chunk.gapAt) {
        moveGap(chunk, at + 1);
    }
    --chunk.gapAt;
    ++chunk.gapSize;
    return {chunk.bytes[chunk.gapAt], chunk.gapAt};
}

// The chunk's characters made one run, the gap gone.
void closeGap(Chunk& chunk) {
    if (chunk.gapSize != 0) {
        const std::size_t length = chunkLength(chunk);
        moveGap(chunk, length);
        chunk.bytes.resize(length);
        chunk.gapSize = 0;
    }
    chunk.gapAt = 0;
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
    chunk.gapAt = 0;
    chunk.gapSize = 0;
    forgetEdges(chunk);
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
    forgetHints(text);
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
    forgetHints(text);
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

// The chunk found is remembered: the next lookup is most often in it. Out of line, so that
// an edit whose position a remembered chunk holds saves no registers for the search.
[[gnu::noinline]] Found findRank(TextModel& text, Kind kind, std::size_t rank) {
    for (const ChunkHint& hint : text.hints) {
        const std::size_t before = countOf(hint.before, kind);
        if (hint.chunk != 0 && before < rank && rank <= before + countOf(text.chunks[hint.chunk].own, kind)) {
            return {hint.chunk, rank - before, hint.before};
        }
    }
    Found found{0, rank, {}};
    if (countOf(totalCounts(text), kind) < rank) {
        return found;
    }
    settle(text);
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
            remember(text, n, found.before);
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
    if (text.root == 0) {
        return {0, 0, {}};
    }
    if (pos == 0) {
        return {text.first, 0, {}};
    }
    // The end of the text, where typing and Ctrl End leave the cursor, is the last chunk's end.
    if (pos >= text.length) {
        const auto* hint = std::find_if(std::begin(text.hints), std::end(text.hints),
                                       [&text](const ChunkHint& h) { return h.chunk == text.last; });
        if (hint != std::end(text.hints)) {
            return {text.last, chunkLength(text.chunks[text.last]), hint->before};
        }
        const Chunk& last = text.chunks[text.last];
        const TextCounts before = difference(totalCounts(text), last.own);
        remember(text, text.last, before);
        return {text.last, chunkLength(last), before};
    }
    // The remembered chunks first, as findRank would, but with the position's own counts and
    // none of its other kinds: this is every edit's lookup. Chunk 0, none, holds nothing, so
    // no position falls in it.
    for (const ChunkHint& hint : text.hints) {
        // cppcheck-suppress useStlAlgorithm ; a plain loop over two, which find_if made slower
        if (hint.before.length < pos && pos <= hint.before.length + text.chunks[hint.chunk].own.length) {
            return {hint.chunk, pos - hint.before.length, hint.before};
        }
    }
    const Found found = findRank(text, Kind::any, pos);
    return {found.chunk, pos - found.before.length, found.before};
}

constexpr std::size_t none = std::string_view::npos;
constexpr std::size_t block = 64;

// Whether any of the `block` bytes at `bytes` is of `kind`. Loops of fixed length without an
// early exit, which the compiler turns into a few vector compares, so a chunk is searched a
// block at a time.
bool blockHolds(const char* bytes, Kind kind) {
    unsigned char found = 0;
    switch (kind) {
    case Kind::any:
        return true;
    case Kind::newline:
        for (std::size_t i = 0; i < block; ++i) {
            found |= bytes[i] == '\n' ? 1 : 0;
        }
        break;
    case Kind::space:
        // Spaces are control characters or the blank; a block of neither has none, and one
        // compare per byte says so.
        for (std::size_t i = 0; i < block; ++i) {
            found |= static_cast<unsigned char>(bytes[i]) <= ' ' ? 1 : 0;
        }
        if (found == 0) {
            return false;
        }
        found = 0;
        for (std::size_t i = 0; i < block; ++i) {
            found |= bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ? 1 : 0;
        }
        break;
    case Kind::nonSpace:
        for (std::size_t i = 0; i < block; ++i) {
            found |= static_cast<unsigned char>(bytes[i]) > ' ' ? 1 : 0;
        }
        if (found != 0) {
            return true;
        }
        for (std::size_t i = 0; i < block; ++i) {
            found |= bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ? 0 : 1;
        }
        break;
    }
    return found != 0;
}

// The newlines among a word's eight bytes, each as its byte's top bit: exactly, since no carry
// runs from one byte into the next.
std::uint64_t newlinesIn(std::uint64_t word) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0A; // a newline is now a zero byte
    return ~(((x & low7) + low7) | x | low7);
}

// The first byte of `kind` at or after `from`, or `none`.
std::size_t scanForward(std::string_view bytes, Kind kind, std::size_t from) {
    if (kind == Kind::newline) {
        return bytes.find('\n', from);
    }
    std::size_t i = from;
    while (i + block <= bytes.size() && !blockHolds(bytes.data() + i, kind)) {
        i += block;
    }
    for (; i < bytes.size(); ++i) {
        if (isKind(bytes[i], kind)) {
            return i;
        }
    }
    return none;
}

// The last byte of `kind` before `to`, or `none`.
std::size_t scanBackward(std::string_view bytes, Kind kind, std::size_t to) {
    std::size_t i = to;
    while (i >= block && !blockHolds(bytes.data() + i - block, kind)) {
        i -= block;
    }
    // Line Up and Down look back for the newline a line's length away, eight bytes at a time.
    if constexpr (std::endian::native == std::endian::little) {
        for (; kind == Kind::newline && i >= 8; i -= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i - 8, 8);
            if (const std::uint64_t found = newlinesIn(word); found != 0) {
                return i - 8 + static_cast<std::size_t>(63 - std::countl_zero(found)) / 8;
            }
        }
    }
    while (i > 0) {
        if (isKind(bytes[--i], kind)) {
            return i;
        }
    }
    return none;
}

// The chunk's first character of `kind` at or after `from`, or `none`: in its part before
// the gap, then in the part after.
std::size_t scanForward(const Chunk& chunk, Kind kind, std::size_t from) {
    const std::string_view front = chunkFront(chunk);
    if (from < front.size()) {
        if (const std::size_t found = scanForward(front, kind, from); found != none) {
            return found;
        }
        from = front.size();
    }
    const std::size_t found = scanForward(chunkBack(chunk), kind, from - front.size());
    return found == none ? none : found + front.size();
}

// The chunk's last character of `kind` before `to`, or `none`.
std::size_t scanBackward(const Chunk& chunk, Kind kind, std::size_t to) {
    const std::string_view front = chunkFront(chunk);
    if (to > front.size()) {
        if (const std::size_t found = scanBackward(chunkBack(chunk), kind, to - front.size()); found != none) {
            return found + front.size();
        }
        to = front.size();
    }
    return scanBackward(front, kind, to);
}

// The chunk's first or last byte of `kind`, which it holds some of, but not only those. It is
// remembered as where the string holds it, and answered as where it stands in the text.
std::size_t edgeOf(Chunk& chunk, Kind kind, bool last) {
    std::uint16_t& edge = (last ? chunk.lastOf : chunk.firstOf)[static_cast<int>(kind) - 1];
    const std::size_t gapAt = gapStart(chunk);
    if (edge == unknownEdge) {
        chunk.edgesKnown = true;
        const std::size_t found = last ? scanBackward(chunk, kind, chunkLength(chunk)) : scanForward(chunk, kind, 0);
        edge = static_cast<std::uint16_t>(found < gapAt ? found : found + chunk.gapSize);
        return found;
    }
    return edge < gapAt ? edge : edge - chunk.gapSize;
}

// The first byte of `kind` at or after `from` in the chunk, or `none`. A chunk with none of
// them, or nothing else, is answered from its counts, and one with both from where its first
// and last stand, unless `from` lies between them.
std::size_t firstInChunk(Chunk& chunk, Kind kind, std::size_t from) {
    const std::size_t count = countOf(chunk.own, kind);
    if (count == 0 || from >= chunkLength(chunk)) {
        return none;
    }
    if (count == chunkLength(chunk)) {
        return from;
    }
    if (const std::size_t first = edgeOf(chunk, kind, false); from <= first) {
        return first;
    }
    if (from > edgeOf(chunk, kind, true)) {
        return none;
    }
    return scanForward(chunk, kind, from);
}

// The last byte of `kind` before `to` in the chunk, or `none`.
std::size_t lastInChunk(Chunk& chunk, Kind kind, std::size_t to) {
    const std::size_t count = countOf(chunk.own, kind);
    if (count == 0 || to == 0) {
        return none;
    }
    if (count == chunkLength(chunk)) {
        return to - 1;
    }
    if (const std::size_t last = edgeOf(chunk, kind, true); to > last) {
        return last;
    }
    if (to <= edgeOf(chunk, kind, false)) {
        return none;
    }
    return scanBackward(chunk, kind, to);
}

// The position of the last character of `kind` before `pos`, or `none`: looked for in the
// chunk of `pos`, and past it in the one chunk the counts name, from that chunk's end.
std::size_t lastBefore(TextModel& text, Kind kind, std::size_t pos) {
    if (text.root == 0) {
        return none;
    }
    const Place at = locate(text, pos);
    const std::size_t inChunk = lastInChunk(text.chunks[at.chunk], kind, at.offset);
    if (inChunk != none) {
        return at.before.length + inChunk;
    }
    const std::size_t rank = countOf(at.before, kind);
    if (rank == 0) {
        return none;
    }
    const Found found = findRank(text, kind, rank);
    Chunk& chunk = text.chunks[found.chunk];
    return found.before.length + lastInChunk(chunk, kind, chunkLength(chunk));
}

// The position of the first character of `kind` at or after `pos`, or `none`.
std::size_t firstFrom(TextModel& text, Kind kind, std::size_t pos) {
    if (text.root == 0) {
        return none;
    }
    const Place at = locate(text, pos);
    Chunk& here = text.chunks[at.chunk];
    const std::size_t inChunk = firstInChunk(here, kind, at.offset);
    if (inChunk != none) {
        return at.before.length + inChunk;
    }
    const Found found = findRank(text, kind, countOf(at.before, kind) + countOf(here.own, kind) + 1);
    if (found.chunk == 0) {
        return none;
    }
    return found.before.length + firstInChunk(text.chunks[found.chunk], kind, 0);
}

std::size_t lineStartOf(TextModel& text, std::size_t pos) {
    const std::size_t newline = lastBefore(text, Kind::newline, pos);
    return newline == none ? 0 : newline + 1;
}

// Where the line holding `pos` ends: its newline, or the text's end.
std::size_t lineEndOf(TextModel& text, std::size_t pos) {
    const std::size_t newline = firstFrom(text, Kind::newline, pos);
    return newline == none ? text.length : newline;
}

// Chunk `from` taken into chunk `into`, the one before it.
void join(TextModel& text, std::uint32_t into, std::uint32_t from) {
    closeGap(text.chunks[into]);
    std::string& joined = text.chunks[into].bytes;
    joined.reserve(chunkCapacity);
    joined += chunkFront(text.chunks[from]);
    joined += chunkBack(text.chunks[from]);
    TextCounts counts = text.chunks[into].own;
    add(counts, text.chunks[from].own);
    forgetEdges(text.chunks[into]);
    setOwn(text, into, counts);
    eraseChunk(text, from);
}

// Chunks shrunk by removals join a neighbour, so small chunks cannot pile up.
[[gnu::noinline]] void removeFrom(TextModel& text, Place at) {
    const Chunk& chunk = text.chunks[at.chunk];
    const auto [c, stood] = removeByte(text.chunks[at.chunk], at.offset);
    --text.length;
    text.newlines -= c == '\n' ? 1 : 0;
    if (chunkLength(chunk) == 0) {
        // Dropped with the counts the tree has for it; the chunk before keeps its place as
        // the last one found, so the next key there needs no search.
        const std::uint32_t previous = text.chunks[at.chunk].previous;
        eraseChunk(text, at.chunk);
        if (previous != 0) {
            remember(text, previous, difference(at.before, text.chunks[previous].own));
        }
        return;
    }
    countRemoved(text, at.chunk, c, stood);
    if (chunkLength(chunk) >= chunkCapacity / 4) {
        return;
    }
    const std::uint32_t next = text.chunks[at.chunk].next;
    const std::uint32_t previous = text.chunks[at.chunk].previous;
    const auto fits = [&text, &chunk](std::uint32_t other) {
        return other != 0 && chunkLength(text.chunks[other]) + chunkLength(chunk) <= chunkCapacity;
    };
    if (fits(next)) {
        join(text, at.chunk, next);
    } else if (fits(previous)) {
        join(text, previous, at.chunk);
    }
}

} // namespace

namespace {

// Typing at the end of the text, the common case: the last chunk takes it, with no search, and
// with all it calls inlined.
// A chunk of fewer bytes than its capacity has no gap.
[[gnu::flatten]] void appendToLast(TextModel& text, char c) {
    std::string& chunk = text.chunks[text.last].bytes;
    makeRoom(chunk);
    chunk.push_back(c);
    countAdded(text, text.last, c, chunk.size() - 1, true);
}

} // namespace

namespace {

void insertIntoFull(TextModel& text, char c, const Place& at);

// Typing anywhere but at the gap of the chunk found last or the end of the last chunk.
[[gnu::noinline]] void insertElsewhere(TextModel& text, char c, std::size_t pos) {
    if (text.root == 0) [[unlikely]] {
        insertChunkAfter(text, 0, newChunk(text, {&c, 1}));
        return;
    }
    const Place at = locate(text, pos);
    if (Chunk& chunk = text.chunks[at.chunk]; chunkLength(chunk) < chunkCapacity) [[likely]] {
        insertByte(chunk, at.offset, c);
        countAdded(text, at.chunk, c, at.offset);
        return;
    }
    insertIntoFull(text, c, at);
}

// Typing anywhere but at the end of the last chunk: kept out of line, so that the append that
// steady typing does fits where it is called. Typing into a remembered chunk that has a gap,
// the one typed or moved in last, needs no search, and typing on where the last key typed
// needs the gap moved no further; anything else is further out, and a full chunk's split
// further still. The remembered chunks are asked as the search would ask them.
[[gnu::noinline]] void insertInside(TextModel& text, char c, std::size_t pos) {
    for (const ChunkHint& hint : text.hints) {
        Chunk& chunk = text.chunks[hint.chunk];
        if (chunk.gapSize != 0 && hint.before.length < pos && pos <= hint.before.length + chunkLength(chunk)) {
            const std::size_t at = pos - hint.before.length;
            if (at != chunk.gapAt) {
                moveGap(chunk, at);
            }
            chunk.bytes[at] = c;
            ++chunk.gapAt;
            --chunk.gapSize;
            countAdded(text, hint.chunk, c, at);
            return;
        }
    }
    insertElsewhere(text, c, pos);
}

// A full chunk. At its end, the next chunk's start will do, or a new chunk; in its middle it
// splits in two halves.
[[gnu::noinline, gnu::cold]] void insertIntoFull(TextModel& text, char c, const Place& at) {
    const std::uint32_t next = text.chunks[at.chunk].next;
    if (at.offset == chunkCapacity) {
        if (next != 0 && chunkLength(text.chunks[next]) < chunkCapacity) {
            insertByte(text.chunks[next], 0, c);
            countAdded(text, next, c, 0);
        } else {
            const std::uint32_t id = newChunk(text, {&c, 1});
            insertChunkAfter(text, at.chunk, id);
            TextCounts before = at.before;
            add(before, text.chunks[at.chunk].own);
            remember(text, id, before);
        }
        return;
    }
    constexpr std::size_t half = chunkCapacity / 2;
    // A full chunk has no gap: its characters are its bytes. A copy first: a new chunk may
    // move the chunks.
    const std::string tailBytes = text.chunks[at.chunk].bytes.substr(half);
    const std::uint32_t tail = newChunk(text, tailBytes);
    text.chunks[at.chunk].bytes.resize(half);
    forgetEdges(text.chunks[at.chunk]);
    setOwn(text, at.chunk, difference(text.chunks[at.chunk].own, text.chunks[tail].own));
    insertChunkAfter(text, at.chunk, tail);
    const std::uint32_t into = at.offset <= half ? at.chunk : tail;
    insertByte(text.chunks[into], at.offset <= half ? at.offset : at.offset - half, c);
    countAdded(text, into, c, at.offset <= half ? at.offset : at.offset - half);
}

} // namespace

void insertCharacter(TextModel& text, char c) {
    ++text.length;
    text.newlines += c == '\n' ? 1 : 0;
    const std::size_t pos = text.cursor++;
    // Steady typing appends: the straight path.
    if (pos + 1 == text.length && text.last != 0 && text.chunks[text.last].bytes.size() < chunkCapacity) [[likely]] {
        appendToLast(text, c);
    } else {
        insertInside(text, c, pos);
    }
}

// Neither through insertCharacter nor the append: typing's one call of each stays inlined.
void insertText(TextModel& text, std::string_view characters) {
    for (const char c : characters) {
        ++text.length;
        text.newlines += c == '\n' ? 1 : 0;
        insertInside(text, c, text.cursor++);
    }
}

void removeText(TextModel& text, std::size_t count, std::string* removed) {
    for (; count > 0 && text.cursor < text.length; --count) {
        Place at = locate(text, text.cursor + 1);
        --at.offset;
        if (removed != nullptr) {
            removed->push_back(byteAt(text.chunks[at.chunk], at.offset));
        }
        removeFrom(text, at);
    }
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
    // Back over spaces to the last character of a word, then to the space before that word.
    const std::size_t wordEnd = lastBefore(text, Kind::nonSpace, text.cursor);
    const std::size_t space = wordEnd == none ? none : lastBefore(text, Kind::space, wordEnd);
    text.cursor = space == none ? 0 : space + 1;
}

void moveWordRight(TextModel& text) {
    const std::size_t space = firstFrom(text, Kind::space, text.cursor);
    const std::size_t word = space == none ? none : firstFrom(text, Kind::nonSpace, space);
    text.cursor = word == none ? text.length : word;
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
    return static_cast<unsigned char>(byteAt(text.chunks[at.chunk], at.offset - 1));
}

CursorContext cursorContext(TextModel& text) {
    CursorContext context;
    const std::size_t cursor = text.cursor;
    if (cursor == 0) {
        return context;
    }
    // The cursor's own chunk mostly decides it: the last non-blank is seldom far back.
    const Place at = locate(text, cursor);
    const Chunk& chunk = text.chunks[at.chunk];
    context.before = static_cast<unsigned char>(byteAt(chunk, at.offset - 1));
    for (std::size_t i = at.offset; i-- > 0;) {
        const char c = byteAt(chunk, i);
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
    const std::size_t lastNonSpace = lastBefore(text, Kind::nonSpace, cursor);
    if (lastNonSpace == none || lastNonSpace < lineStartOf(text, cursor)) {
        return context;
    }
    context.lineBlank = false;
    context.lastNonBlank = characterAt(text, lastNonSpace);
    return context;
}

namespace {

// The iterator moved on to the next part that holds something, if it is not at one.
TextChunkIterator& toNonEmpty(TextChunkIterator& at) {
    while (at.chunk != 0 && (*at).empty()) {
        if (at.back) {
            at.chunk = at.text->chunks[at.chunk].next;
        }
        at.back = !at.back;
    }
    return at;
}

} // namespace

std::string_view TextChunkIterator::operator*() const {
    const Chunk& c = text->chunks[chunk];
    return back ? chunkBack(c) : chunkFront(c);
}

TextChunkIterator& TextChunkIterator::operator++() {
    if (back) {
        chunk = text->chunks[chunk].next;
    }
    back = !back;
    return toNonEmpty(*this);
}

TextChunkIterator TextChunks::begin() const {
    TextChunkIterator at{text, text->first, false};
    return toNonEmpty(at);
}

TextChunkIterator TextChunks::end() const {
    return {text, 0};
}

TextChunks textChunks(const TextModel& text) {
    return {&text};
}

void closeGaps(TextModel& text) {
    for (std::uint32_t id = text.first; id != 0; id = text.chunks[id].next) {
        closeGap(text.chunks[id]);
    }
}

std::string textUtf8(const TextModel& text, const CharacterTable& characters) {
    std::string all;
    all.reserve(text.length);
    for (const std::string_view chunk : textChunks(text)) {
        appendUtf8(all, characters, chunk);
    }
    return all;
}

} // namespace typvue
