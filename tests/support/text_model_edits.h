// The program's text model driven by the same edits as the plain-string reference, and a
// check of its tree, for the tests and the fuzzer that compare the two. Header only: the support library itself does
// not depend on the program.
#pragma once

#include "plain_text.h"
#include "session/text_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    typvue::TextCounts actual{chunk.bytes.size(), 0, 0};
    for (const char c : chunk.bytes) {
        actual.newlines += c == '\n' ? 1u : 0u;
        actual.spaces += c == ' ' || c == '\t' || c == '\n' ? 1u : 0u;
    }
    // A first or last newline, space or non-space the chunk remembers is where it stands.
    for (int k = 0; k < 3; ++k) {
        const auto isKind = [k](char c) {
            const bool space = c == ' ' || c == '\t' || c == '\n';
            return k == 0 ? c == '\n' : k == 1 ? space : !space;
        };
        const std::size_t first = static_cast<std::size_t>(
            std::find_if(chunk.bytes.begin(), chunk.bytes.end(), isKind) - chunk.bytes.begin());
        const std::size_t last = static_cast<std::size_t>(
            chunk.bytes.rend() - std::find_if(chunk.bytes.rbegin(), chunk.bytes.rend(), isKind)) - 1;
        walk.sound = walk.sound && (chunk.firstOf[k] == typvue::unknownEdge || chunk.firstOf[k] == first) &&
                     (chunk.lastOf[k] == typvue::unknownEdge || chunk.lastOf[k] == last);
    }
    walk.sound = walk.sound && chunk.parent == parent && !chunk.bytes.empty() &&
                 chunk.bytes.size() <= typvue::chunkCapacity && sameCounts(chunk.own, actual) &&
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
// the first and last of each kind each chunk remembers, children that name their parent, priorities that fall from the root, no empty or
// overfull chunk, the neighbour links in the tree's order, and the totals the model keeps.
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
