// The program's text model driven by the same edits as the plain-string reference, and a
// check of its tree, for the tests and the fuzzer that compare the two. Header only: the support library itself does
// not depend on the program.
#pragma once

#include "plain_text.h"
#include "session/text_model.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace support {

inline void applyEdit(typvue::TextModel& text, Edit edit, char c) {
    switch (edit) {
    case Edit::insert: typvue::insertCharacter(text, c); break;
    case Edit::backspace: typvue::removeBeforeCursor(text); break;
    case Edit::del: typvue::removeAtCursor(text); break;
    case Edit::left: typvue::moveLeft(text); break;
    case Edit::right: typvue::moveRight(text); break;
    case Edit::home: typvue::moveLineStart(text); break;
    case Edit::end: typvue::moveLineEnd(text); break;
    case Edit::up: typvue::moveLineUp(text); break;
    case Edit::down: typvue::moveLineDown(text); break;
    case Edit::wordLeft: typvue::moveWordLeft(text); break;
    case Edit::wordRight: typvue::moveWordRight(text); break;
    case Edit::textStart: typvue::moveTextStart(text); break;
    case Edit::textEnd: typvue::moveTextEnd(text); break;
    }
}

struct TreeWalk {
    const typvue::TextModel& text;
    std::vector<std::uint32_t> order;
    bool sound = true;
};

// Per byte value: 1 for a newline, 2 for a space (blank, tab or newline), 4 for any other.
inline constexpr auto byteKinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        const bool space = c == ' ' || c == '\t' || c == '\n';
        kinds[c] = static_cast<unsigned char>((c == '\n' ? 1 : 0) | (space ? 2 : 4));
    }
    return kinds;
}();

// Where a kind of byte first and last stands in a chunk; unknownEdge while none is seen.
struct KindEdges {
    std::size_t first = typvue::unknownEdge;
    std::size_t last = typvue::unknownEdge;
    std::size_t seen = 0;
};

// Byte `at` is of the kind when `hit` is 1, not when it is 0: arithmetic, with no comparison.
inline void note(KindEdges& edges, std::size_t at, std::size_t hit) {
    edges.first += (at - edges.first) * hit * (1 - edges.seen);
    edges.last += (at - edges.last) * hit;
    edges.seen |= hit;
}

// Where a remembered edge, an index into the chunk's string, stands among its characters;
// one that lies in the gap or past the string stands nowhere, which no edge matches.
inline std::size_t characterOf(const typvue::Chunk& chunk, std::size_t edge) {
    const std::size_t gapAt = typvue::gapStart(chunk);
    if ((edge >= gapAt && edge < gapAt + chunk.gapSize) || edge >= chunk.bytes.size()) {
        return SIZE_MAX;
    }
    return edge < gapAt ? edge : edge - chunk.gapSize;
}

// What the chunk remembers of kind `k`, if anything, is where it stands.
inline bool remembered(const typvue::Chunk& chunk, int k, const KindEdges& edges) {
    return (chunk.firstOf[k] == typvue::unknownEdge || characterOf(chunk, chunk.firstOf[k]) == edges.first) &&
           (chunk.lastOf[k] == typvue::unknownEdge || characterOf(chunk, chunk.lastOf[k]) == edges.last);
}

inline void addCounts(typvue::TextCounts& to, const typvue::TextCounts& counts) {
    to.length += counts.length;
    to.newlines += counts.newlines;
    to.spaces += counts.spaces;
}

inline bool sameCounts(const typvue::TextCounts& a, const typvue::TextCounts& b) {
    return a.length == b.length && a.newlines == b.newlines && a.spaces == b.spaces;
}

// The counts below chunk `id` as the tree should hold them, checking each node on the way.
inline typvue::TextCounts walkTree(TreeWalk& walk, std::uint32_t id, std::uint32_t parent) {
    if (id == 0) {
        return {};
    }
    const typvue::Chunk& chunk = walk.text.chunks[id];
    // One pass over the bytes: the counts, and where the first and last newline, space and
    // non-space stand, against what the chunk remembers of them. The pass looks each byte up
    // and adds, without a comparison, so a fuzzer's comparison tracing leaves it fast.
    // The characters are the chunk's bytes before its gap and after it.
    const std::string_view front = typvue::chunkFront(chunk);
    const std::string_view back = typvue::chunkBack(chunk);
    const std::size_t length = front.size() + back.size();
    typvue::TextCounts actual{length, 0, 0};
    KindEdges newline;
    KindEdges space;
    KindEdges nonSpace;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = i < front.size() ? front[i] : back[i - front.size()];
        const unsigned kinds = byteKinds[static_cast<unsigned char>(c)];
        actual.newlines += kinds & 1u;
        actual.spaces += kinds >> 1 & 1u;
        note(newline, i, kinds & 1u);
        note(space, i, kinds >> 1 & 1u);
        note(nonSpace, i, kinds >> 2 & 1u);
    }
    walk.sound = walk.sound && remembered(chunk, 0, newline) && remembered(chunk, 1, space) &&
                 remembered(chunk, 2, nonSpace);
    walk.sound = walk.sound && chunk.parent == parent && length != 0 &&
                 length == typvue::chunkLength(chunk) && chunk.bytes.size() <= typvue::chunkCapacity &&
                 (chunk.gapSize == 0 ||
                  (chunk.bytes.size() == typvue::chunkCapacity && chunk.gapAt + chunk.gapSize <= chunk.bytes.size())) &&
                 sameCounts(chunk.own, actual) &&
                 (parent == 0 || walk.text.chunks[parent].priority >= chunk.priority);
    typvue::TextCounts sum = walkTree(walk, chunk.left, id);
    walk.order.push_back(id);
    // The dirty chunk is counted above it as it was when the tree last took its counts.
    addCounts(sum, id == walk.text.dirtyChunk ? walk.text.dirtyCounted : chunk.own);
    addCounts(sum, walkTree(walk, chunk.right, id));
    walk.sound = walk.sound && sameCounts(sum, chunk.subtree);
    return sum;
}

// Whether the model's tree is what its chunks say: every count the sum of those below it,
// the first and last of each kind each chunk remembers, children that name their parent,
// priorities that fall from the root, no empty or overfull chunk, a gap within its chunk, the
// neighbour links in the tree's order, and the totals the model keeps.
inline bool treeIsSound(const typvue::TextModel& text) {
    TreeWalk walk{text, {}, true};
    walkTree(walk, text.root, 0);
    std::vector<std::uint32_t> listed;
    std::uint32_t previous = 0;
    std::size_t length = 0;
    std::size_t newlines = 0;
    for (std::uint32_t id = text.first; id != 0 && listed.size() <= walk.order.size(); id = text.chunks[id].next) {
        walk.sound = walk.sound && text.chunks[id].previous == previous;
        listed.push_back(id);
        length += text.chunks[id].own.length;
        newlines += text.chunks[id].own.newlines;
        previous = id;
    }
    return walk.sound && listed == walk.order && text.last == previous && length == text.length &&
           newlines == text.newlines && text.cursor <= text.length;
}

} // namespace support
