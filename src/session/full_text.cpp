#include "session/full_text.h"

#include <algorithm>

namespace typvue {

namespace {

// A varint takes at most ten bytes, and a mark two of them.
constexpr std::size_t markRoom = 20;

char* putVarint(char* out, std::uint64_t value) {
    for (; value >= 0x80; value >>= 7) {
        *out++ = static_cast<char>(value | 0x80);
    }
    *out++ = static_cast<char>(value);
    return out;
}

std::uint64_t varintAt(const char* bytes, std::size_t& at) {
    auto byte = static_cast<unsigned char>(bytes[at++]);
    std::uint64_t value = byte & 0x7Fu;
    for (unsigned shift = 7; byte >= 0x80; shift += 7) {
        byte = static_cast<unsigned char>(bytes[at++]);
        value |= std::uint64_t{byte & 0x7Fu} << shift;
    }
    return value;
}

inline bool readMark(const std::string& marks, MarkCursor& cursor, TextMark& mark) {
    if (cursor.at >= marks.size()) {
        return false;
    }
    const std::uint64_t head = varintAt(marks.data(), cursor.at);
    cursor.offset += static_cast<std::size_t>(head >> 2);
    mark.offset = cursor.offset;
    mark.kind = static_cast<MarkKind>(head & 3);
    const std::uint64_t step = varintAt(marks.data(), cursor.at);
    if (step == 0) {
        mark.number = 0;
        return true;
    }
    const std::uint64_t zigzag = step - 1;
    cursor.number += (zigzag >> 1) ^ (0 - (zigzag & 1));
    mark.number = cursor.number;
    return true;
}

char* putMark(char* out, MarkCursor& cursor, const TextMark& mark) {
    out = putVarint(out, (std::uint64_t{mark.offset - cursor.offset} << 2) | static_cast<std::uint64_t>(mark.kind));
    cursor.offset = mark.offset;
    if (mark.number == 0) {
        *out++ = 0;
        return out;
    }
    // Numbers stay below 2^63, so the step and its zigzag fit.
    const std::uint64_t step = mark.number - cursor.number;
    cursor.number = mark.number;
    return putVarint(out, ((step << 1) ^ (0 - (step >> 63))) + 1);
}

void pull(FullText& text, std::uint32_t id) {
    FullChunk& c = text.chunks[id];
    const FullChunk& l = text.chunks[c.left];
    const FullChunk& r = text.chunks[c.right];
    c.subtreeStanding = c.standing + (c.left != 0 ? l.subtreeStanding : 0) + (c.right != 0 ? r.subtreeStanding : 0);
    c.subtreeChunks = 1 + (c.left != 0 ? l.subtreeChunks : 0) + (c.right != 0 ? r.subtreeChunks : 0);
}

std::uint64_t standingBelow(const FullText& text, std::uint32_t id) {
    return id != 0 ? text.chunks[id].subtreeStanding : 0;
}

std::uint32_t chunksBelow(const FullText& text, std::uint32_t id) {
    return id != 0 ? text.chunks[id].subtreeChunks : 0;
}

// Gives the counts above the last chunk what was typed at the end: they all lie on the way
// down the right-hand side.
void settle(FullText& text) {
    if (text.pendingAtEnd == 0) {
        return;
    }
    for (std::uint32_t n = text.root; n != 0; n = text.chunks[n].right) {
        text.chunks[n].subtreeStanding += text.pendingAtEnd;
    }
    text.pendingAtEnd = 0;
}

// The chunk at live position k, the standing characters before it within it, and in
// `text.path` the chunks on the way; `before` counts the chunks ahead of it.
struct Place {
    std::uint32_t chunk = 0;
    std::uint64_t rank = 0; // 1-based rank of the standing character within the chunk; 0: its end
    std::uint32_t before = 0;
};

Place findLive(FullText& text, std::uint64_t k) {
    settle(text);
    text.path.clear();
    Place place;
    if (k >= text.standing) {
        for (std::uint32_t n = text.root; n != 0; n = text.chunks[n].right) {
            text.path.push_back(n);
            place.before += chunksBelow(text, text.chunks[n].left) + (n != text.last ? 1u : 0u);
        }
        place.chunk = text.last;
        return place;
    }
    std::uint64_t rank = k + 1;
    for (std::uint32_t n = text.root; n != 0;) {
        text.path.push_back(n);
        const FullChunk& c = text.chunks[n];
        const std::uint64_t left = standingBelow(text, c.left);
        if (rank <= left) {
            n = c.left;
            continue;
        }
        rank -= left;
        place.before += chunksBelow(text, c.left);
        if (rank <= c.standing) {
            place.chunk = n;
            place.rank = rank;
            return place;
        }
        rank -= c.standing;
        place.before += 1;
        n = c.right;
    }
    return place; // not reached while the counts hold
}

void spellOut(const FullText& text, std::uint32_t id, ChunkWork& w) {
    const FullChunk& c = text.chunks[id];
    w.chunk = id;
    w.offset = 0;
    w.ahead = 0;
    const std::size_t size = c.characters.size();
    w.insertion.assign(size, 0);
    w.deletion.assign(size, 0);
    w.breaks.clear();
    std::uint64_t insertion = 0;
    std::uint64_t deletion = 0;
    std::size_t at = 0;
    MarkCursor cursor;
    TextMark mark;
    while (readMark(c.marks, cursor, mark)) {
        for (; at < mark.offset; ++at) {
            w.insertion[at] = insertion;
            w.deletion[at] = deletion;
        }
        switch (mark.kind) {
        case MarkKind::insertion: insertion = mark.number; break;
        case MarkKind::deletion: deletion = mark.number; break;
        case MarkKind::breakMark: w.breaks.emplace_back(mark.offset, mark.number); break;
        }
    }
    for (; at < size; ++at) {
        w.insertion[at] = insertion;
        w.deletion[at] = deletion;
    }
}

// Writes characters [from, to) of the spelled-out chunk, and its break marks [b0, b1), which
// stand at offsets from `from` to `to`, as marks into `into`.
void markUp(const ChunkWork& w, std::vector<char>& packed, FullChunk& into, std::size_t from, std::size_t to,
            std::size_t b0, std::size_t b1) {
    const std::size_t most = markRoom * ((b1 - b0) + 2 * (to - from));
    if (packed.size() < most) {
        packed.resize(most);
    }
    char* const start = packed.data();
    char* out = start;
    MarkCursor cursor;
    std::uint64_t insertion = 0;
    std::uint64_t deletion = 0;
    std::uint32_t standing = 0;
    // Held apart from `w`: the marks written through `out` could alias it.
    const std::uint64_t* const insertions = w.insertion.data();
    const std::uint64_t* const deletions = w.deletion.data();
    const std::pair<std::size_t, std::uint64_t>* b = w.breaks.data() + b0;
    const std::pair<std::size_t, std::uint64_t>* const bEnd = w.breaks.data() + b1;
    for (std::size_t at = from; at < to; ++at) {
        for (; b != bEnd && b->first == at; ++b) {
            out = putMark(out, cursor, {at - from, b->second, MarkKind::breakMark});
        }
        if (insertions[at] != insertion) {
            insertion = insertions[at];
            out = putMark(out, cursor, {at - from, insertion, MarkKind::insertion});
        }
        if (deletions[at] != deletion) {
            deletion = deletions[at];
            out = putMark(out, cursor, {at - from, deletion, MarkKind::deletion});
        }
        standing += deletion == 0 ? 1u : 0u;
    }
    for (; b != bEnd; ++b) {
        out = putMark(out, cursor, {b->first - from, b->second, MarkKind::breakMark});
    }
    into.marks.assign(start, out);
    into.standing = standing;
}

// A chunk dense with marks that holds a pile of break marks at one offset is cut just after
// the pile, so that the pile stays behind whole and what comes after it, where every later
// edit at that place goes, starts a chunk of its own. A chunk can then hold no character at
// all, only break marks. The largest pile: its count of marks and the index just past it.
struct Pile {
    std::size_t marks = 0;
    std::size_t end = 0;
};

Pile largestPile(const ChunkWork& w) {
    Pile largest;
    for (std::size_t b = 0; b < w.breaks.size();) {
        std::size_t e = b + 1;
        while (e < w.breaks.size() && w.breaks[e].first == w.breaks[b].first) {
            ++e;
        }
        if (e - b > largest.marks) {
            largest = {e - b, e};
        }
        b = e;
    }
    return largest;
}

// A pile of fewer break marks than this is cut as any other chunk is.
constexpr std::size_t pileMarks = 16;

std::uint32_t rotateRight(FullText& text, std::uint32_t n) {
    const std::uint32_t l = text.chunks[n].left;
    text.chunks[n].left = text.chunks[l].right;
    text.chunks[l].right = n;
    pull(text, n);
    pull(text, l);
    return l;
}

std::uint32_t rotateLeft(FullText& text, std::uint32_t n) {
    const std::uint32_t r = text.chunks[n].right;
    text.chunks[n].right = text.chunks[r].left;
    text.chunks[r].left = n;
    pull(text, n);
    pull(text, r);
    return r;
}

// Puts chunk `id` at 0-based chunk position `position` of the subtree at `n`.
std::uint32_t insertAt(FullText& text, std::uint32_t n, std::uint32_t position, std::uint32_t id) {
    if (n == 0) {
        return id;
    }
    const std::uint32_t leftChunks = chunksBelow(text, text.chunks[n].left);
    if (position <= leftChunks) {
        const std::uint32_t below = insertAt(text, text.chunks[n].left, position, id);
        text.chunks[n].left = below;
        pull(text, n);
        return text.chunks[below].priority > text.chunks[n].priority ? rotateRight(text, n) : n;
    }
    const std::uint32_t below = insertAt(text, text.chunks[n].right, position - leftChunks - 1, id);
    text.chunks[n].right = below;
    pull(text, n);
    return text.chunks[below].priority > text.chunks[n].priority ? rotateLeft(text, n) : n;
}

// A chunk that outgrows the string's own few bytes takes its full capacity at once; growing
// by doubling would overshoot it.
void makeRoom(std::string& characters) {
    if (characters.size() == characters.capacity()) {
        characters.reserve(fullChunkCapacity + 1);
    }
}

// The numbers the last chunk ends with, from the spelled-out chunk whose characters
// [from, to) it holds.
void noteEnd(FullText& text, const ChunkWork& w, std::size_t size) {
    text.endInsertion = size > 0 ? w.insertion[size - 1] : 0;
    text.endDeletion = size > 0 ? w.deletion[size - 1] : 0;
    text.lastWarm = false;
}

} // namespace

bool nextMark(const std::string& marks, MarkCursor& cursor, TextMark& mark) {
    return readMark(marks, cursor, mark);
}

namespace {

// A removal numbered 0 marks no character removed, so the hot chunk's count, which took it,
// has them back once the chunk is left or cut, as its characters say.
void keepUnnumbered(FullText& text) {
    text.chunks[text.hot].standing += text.hotUnnumbered;
    text.hotUnnumbered = 0;
}

// Gives the counts on the hot chunk's path its edits; it stays warm.
void leaveHot(FullText& text) {
    keepUnnumbered(text);
    const std::uint32_t after = text.chunks[text.hot].standing;
    text.hot = 0;
    for (const std::uint32_t n : text.path) {
        text.chunks[n].subtreeStanding = text.chunks[n].subtreeStanding + after - text.hotStanding;
    }
}

// Writes back a warm chunk that is not hot: its counts are up to date, and it stays whole.
void writeBack(FullText& text, ChunkWork& w) {
    const std::uint32_t id = w.chunk;
    w.chunk = 0;
    FullChunk& c = text.chunks[id];
    markUp(w, text.packed, c, 0, c.characters.size(), 0, w.breaks.size());
    if (text.last == id) {
        noteEnd(text, w, c.characters.size());
    }
}

// The offset of the hot chunk's `rank`-th standing character, stepped to from the place
// looked up last, which edits leave as it was: each one is at or after it.
std::size_t hotOffsetOfRank(ChunkWork& w, std::uint64_t rank) {
    const std::uint64_t* const deletion = w.deletion.data();
    std::size_t at = w.offset;
    std::uint64_t ahead = w.ahead;
    const std::uint64_t want = rank - 1;
    while (ahead > want) {
        --at;
        ahead -= deletion[at] == 0 ? 1u : 0u;
    }
    for (; deletion[at] != 0 || ahead != want; ++at) {
        ahead += deletion[at] == 0 ? 1u : 0u;
    }
    w.offset = at;
    w.ahead = want;
    return at;
}

// A free warm slot, the one used longest ago written back to make one; or chunk `id`'s own
// when it is warm.
ChunkWork& slotFor(FullText& text, std::uint32_t id) {
    ChunkWork* oldest = nullptr;
    for (ChunkWork& w : text.warm) {
        if (w.chunk == id) {
            return w;
        }
        if (oldest == nullptr || (oldest->chunk != 0 && (w.chunk == 0 || w.used < oldest->used))) {
            oldest = &w;
        }
    }
    if (oldest->chunk != 0) {
        writeBack(text, *oldest);
    }
    return *oldest;
}

// The warm slot of chunk `id`, spelling it out into one when it has none.
ChunkWork& warmUp(FullText& text, std::uint32_t id) {
    ChunkWork& w = slotFor(text, id);
    if (w.chunk != id) {
        spellOut(text, id, w);
        if (id == text.last) {
            text.lastWarm = true;
        }
    }
    return w;
}

// Cuts the hot chunk in two as it stands spelled out, both halves staying warm, when it has
// outgrown its capacity or holds many break marks and is dense with marks. The next edit is
// expected just before offset `edit`: the chunk is cut there, within its middle half, so that
// a chunk the edits move on from is left fuller than half, and none is left with less than a
// quarter. A chunk whose marks are mostly one pile of break marks is cut just after the pile
// instead.
void cutHot(FullText& text) {
    // Kept apart again when the chunk stays hot uncut: its characters count those removals
    // as standing, and the lookups in it go by the count without them.
    const std::uint32_t unnumbered = text.hotUnnumbered;
    keepUnnumbered(text);
    ChunkWork& w = text.warm[text.hotSlot];
    const std::uint32_t id = text.hot;
    const std::size_t size = text.chunks[id].characters.size();
    const std::size_t breaks = w.breaks.size();
    // A long chunk is cut in two whatever its marks. Whether another is dense with them is
    // plain without writing them when they are many, as each takes two bytes at least.
    const bool tooLong = size > fullChunkCapacity;
    bool dense = false;
    if (!tooLong) {
        std::size_t marks = breaks;
        for (std::size_t at = 0; at < size; ++at) {
            marks += (w.insertion[at] != (at > 0 ? w.insertion[at - 1] : 0) ? 1u : 0u) +
                     (w.deletion[at] != (at > 0 ? w.deletion[at - 1] : 0) ? 1u : 0u);
        }
        if (2 * marks <= fullChunkMarkBytes) {
            // They go stale again with the next edit.
            markUp(w, text.packed, text.chunks[id], 0, size, 0, breaks);
        }
        dense = 2 * marks > fullChunkMarkBytes || text.chunks[id].marks.size() > fullChunkMarkBytes;
    }
    const Pile pile = dense ? largestPile(w) : Pile{};
    // A pile that ends a chunk other than the last would leave nothing to cut off.
    const bool atPile = pile.marks >= pileMarks &&
                        !(pile.end == breaks && w.breaks[pile.end - 1].first == size && text.last != id);
    if (!tooLong && !atPile && !(dense && size >= 2)) {
        text.chunks[id].standing -= unnumbered;
        text.hotUnnumbered = unnumbered;
        return;
    }
    std::size_t cut = 0;
    std::size_t breakCut = 0; // the head's break marks
    if (atPile) {
        cut = w.breaks[pile.end - 1].first;
        breakCut = pile.end;
    } else {
        const std::size_t quarter = std::max<std::size_t>(size / 4, 1);
        cut = std::clamp(w.edit, quarter, size - quarter);
        breakCut = static_cast<std::size_t>(
            std::lower_bound(w.breaks.begin(), w.breaks.end(), cut,
                             [](const auto& mark, std::size_t offset) { return mark.first < offset; }) -
            w.breaks.begin());
    }
    text.chunks.emplace_back();
    const auto added = static_cast<std::uint32_t>(text.chunks.size() - 1);
    ChunkWork& t = slotFor(text, added);
    t.chunk = added;
    t.used = ++text.uses;
    t.edit = w.edit >= cut ? w.edit - cut : 0;
    t.offset = 0;
    t.ahead = 0;
    t.insertion.assign(w.insertion.begin() + static_cast<std::ptrdiff_t>(cut), w.insertion.end());
    t.deletion.assign(w.deletion.begin() + static_cast<std::ptrdiff_t>(cut), w.deletion.end());
    t.breaks.assign(w.breaks.begin() + static_cast<std::ptrdiff_t>(breakCut), w.breaks.end());
    for (auto& mark : t.breaks) {
        mark.first -= cut;
    }
    w.insertion.resize(cut);
    w.deletion.resize(cut);
    w.breaks.resize(breakCut);
    if (w.offset > cut) {
        w.offset = 0;
        w.ahead = 0;
    }
    FullChunk& tail = text.chunks[added];
    FullChunk& head = text.chunks[id];
    tail.characters.assign(head.characters, cut);
    head.characters.resize(cut);
    // Edits mostly go on in the tail, so the head keeps no room to spare.
    head.characters.shrink_to_fit();
    tail.standing = static_cast<std::uint32_t>(std::count(t.deletion.begin(), t.deletion.end(), std::uint64_t{0}));
    head.standing -= tail.standing;
    tail.next = head.next;
    head.next = added;
    text.random ^= text.random << 13;
    text.random ^= text.random >> 17;
    text.random ^= text.random << 5;
    tail.priority = text.random;
    tail.subtreeStanding = tail.standing;
    // The path's counts change by the head's own; the tail comes in on a path of its own.
    leaveHot(text);
    text.root = insertAt(text, text.root, text.hotBefore + 1, added);
    if (text.last == id) {
        // Typing at the end goes on appending to the last chunk without a look, which needs
        // it written back.
        text.last = added;
        writeBack(text, t);
    }
}

// Makes the chunk of live position k (of the (k+1)-th standing character, for a removal) the
// hot one, and gives that place's offset in it. Within the hot chunk no tree is walked: its
// start does not move while only it is edited.
std::size_t heat(FullText& text, std::uint64_t k, bool position) {
    if (text.hot != 0) {
        const FullChunk& c = text.chunks[text.hot];
        if (k >= text.hotStart) {
            const std::uint64_t rank = k - text.hotStart + 1;
            if (rank <= c.standing) {
                return hotOffsetOfRank(text.warm[text.hotSlot], rank);
            }
            // Past the last chunk's last standing character: its end.
            if (position && text.hot == text.last && rank == c.standing + std::uint64_t{1}) {
                return c.characters.size();
            }
        }
        leaveHot(text);
    }
    const Place place = findLive(text, k);
    ChunkWork& w = warmUp(text, place.chunk);
    w.used = ++text.uses;
    const FullChunk& c = text.chunks[place.chunk];
    text.hot = place.chunk;
    text.hotSlot = static_cast<std::uint32_t>(&w - text.warm.data());
    text.hotBefore = place.before;
    text.hotStanding = c.standing;
    text.hotStart = place.rank != 0 ? k - (place.rank - 1) : text.standing - c.standing;
    return place.rank != 0 ? hotOffsetOfRank(w, place.rank) : c.characters.size();
}

// The break marks a hot chunk takes before it is written back: a pile of them at one place
// is cut off then, as a chunk is that holds more marks than characters. Typing a character
// and taking it back at one place over and over (two break marks a character) left a chunk a
// few characters each at 32, half as many again as at 31: the writing back falls in step with
// the pairs, and the chunks' records take the memory.
constexpr std::size_t hotBreakMarks = 31;

// The hot chunk after an edit: written back at once when it outgrew a chunk, so that it is
// split as any other.
void edited(FullText& text, std::size_t next) {
    ChunkWork& w = text.warm[text.hotSlot];
    w.edit = next;
    const FullChunk& c = text.chunks[text.hot];
    if (c.characters.size() > fullChunkCapacity || w.breaks.size() > hotBreakMarks) {
        cutHot(text);
    }
}

} // namespace

void addBreakMark(FullText& text, std::uint64_t livePosition, std::uint64_t number) {
    const std::size_t at = heat(text, livePosition, true);
    std::vector<std::pair<std::size_t, std::uint64_t>>& breaks = text.warm[text.hotSlot].breaks;
    const auto after = std::upper_bound(breaks.begin(), breaks.end(), at,
                                        [](std::size_t offset, const auto& mark) { return offset < mark.first; });
    breaks.insert(after, {at, number});
    edited(text, at);
}

void settleFullText(FullText& text) {
    if (text.hot != 0) {
        leaveHot(text);
    }
    for (ChunkWork& w : text.warm) {
        if (w.chunk != 0) {
            writeBack(text, w);
        }
    }
}

namespace {

// addCharacter's and addCharacters' one step, inlined into each, so that typing's one call of
// addCharacter keeps it inlined where it is called.
[[gnu::always_inline]] inline void addOne(FullText& text, std::uint64_t livePosition, char c, std::uint64_t insertion) {
    FullChunk& end = text.chunks[text.last];
    if (livePosition >= text.standing && !text.lastWarm && end.characters.size() < fullChunkCapacity &&
        text.endInsertion == insertion && text.endDeletion == 0) {
        makeRoom(end.characters);
        end.characters.push_back(c);
        ++end.standing;
        ++text.standing;
        ++text.pendingAtEnd;
        return;
    }
    const std::size_t at = heat(text, livePosition, true);
    FullChunk& chunk = text.chunks[text.hot];
    makeRoom(chunk.characters);
    chunk.characters.insert(chunk.characters.begin() + static_cast<std::ptrdiff_t>(at), c);
    ++chunk.standing;
    ChunkWork& w = text.warm[text.hotSlot];
    w.insertion.insert(w.insertion.begin() + static_cast<std::ptrdiff_t>(at), insertion);
    w.deletion.insert(w.deletion.begin() + static_cast<std::ptrdiff_t>(at), 0);
    // Marks at the place stay before the new character; those after it move on with the text.
    for (auto mark = w.breaks.rbegin(); mark != w.breaks.rend() && mark->first > at; ++mark) {
        ++mark->first;
    }
    ++text.standing;
    edited(text, at + 1);
}

[[gnu::always_inline]] inline void removeOne(FullText& text, std::uint64_t liveIndex, std::uint64_t deletion) {
    if (liveIndex >= text.standing) {
        return;
    }
    const std::size_t at = heat(text, liveIndex, false);
    text.warm[text.hotSlot].deletion[at] = deletion;
    --text.chunks[text.hot].standing;
    --text.standing;
    text.hotUnnumbered += deletion == 0 ? 1u : 0u;
    edited(text, at + 1);
}

} // namespace

void addCharacter(FullText& text, std::uint64_t livePosition, char c, std::uint64_t insertion) {
    addOne(text, livePosition, c, insertion);
}

void addCharacters(FullText& text, std::uint64_t livePosition, std::string_view characters, std::uint64_t insertion) {
    for (const char c : characters) {
        addOne(text, livePosition++, c, insertion);
    }
}

void removeCharacter(FullText& text, std::uint64_t liveIndex, std::uint64_t deletion) {
    removeOne(text, liveIndex, deletion);
}

void removeCharacters(FullText& text, std::uint64_t liveIndex, std::uint64_t count, std::uint64_t deletion) {
    for (; count > 0; --count) {
        removeOne(text, liveIndex, deletion);
    }
}

FullTextReading readFullText(const FullText& text) {
    FullTextReading r{.text = &text, .chunk = text.first};
    r.more = nextMark(text.chunks[r.chunk].marks, r.cursor, r.mark);
    return r;
}

FullTextStep nextStep(FullTextReading& r) {
    while (r.chunk != 0) {
        const FullChunk& chunk = r.text->chunks[r.chunk];
        for (; r.more && r.mark.offset == r.at; r.more = nextMark(chunk.marks, r.cursor, r.mark)) {
            switch (r.mark.kind) {
            case MarkKind::insertion: r.insertion = r.mark.number; break;
            case MarkKind::deletion: r.deletion = r.mark.number; break;
            case MarkKind::breakMark: {
                FullTextStep step{.breakMark = true, .number = r.mark.number};
                r.more = nextMark(chunk.marks, r.cursor, r.mark);
                return step;
            }
            }
        }
        if (r.at < chunk.characters.size()) {
            // Up to the next mark, which stands after this place.
            const std::size_t from = r.at;
            r.at = r.more ? r.mark.offset : chunk.characters.size();
            return {.characters = std::string_view(chunk.characters).substr(from, r.at - from),
                    .insertion = r.insertion,
                    .deletion = r.deletion};
        }
        // Every chunk starts with both numbers 0.
        r.chunk = chunk.next;
        r.at = 0;
        r.insertion = 0;
        r.deletion = 0;
        r.cursor = {};
        r.more = r.chunk != 0 && nextMark(r.text->chunks[r.chunk].marks, r.cursor, r.mark);
    }
    return {.end = true};
}

} // namespace typvue
