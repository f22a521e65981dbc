// The text as the keystrokes leave it: characters and a cursor, edited by the keys that
// insert, remove and move. Held as chunks of at most `chunkCapacity` bytes, kept in text
// order in a treap (a binary search tree by position, balanced by random priorities) whose
// nodes count the characters, newlines and spaces below them. Finding a position, and
// adding or dropping a chunk anywhere, cost O(log n) in the number of chunks. A move finds
// the newline, space or non-space it stops at in the cursor's chunk or, past it, in the one
// chunk the counts name, where a chunk with none of the kind or nothing else is answered
// from its counts and a mixed one from where its first and last of the kind stand, looked
// for once until the chunk changes. So a move costs O(log n) and at most the scan of a
// chunk or two, however long the text and whatever the keys. Each chunk keeps a gap where it
// was last edited, so that typing, Backspace and Delete at one place move no bytes: an edit
// elsewhere in the chunk moves the gap there, the bytes between crossing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

inline constexpr std::size_t chunkCapacity = 1024;
inline constexpr std::uint16_t unknownEdge = 0xFFFF;

struct TextCounts {
    std::size_t length = 0;
    std::size_t newlines = 0;
    std::size_t spaces = 0; // blank, tab and newline
};

// Chunks are named by their index in `TextModel::chunks`; 0 is none, and its counts stay zero.
struct Chunk {
    // The characters, and free room between them: bytes[0, gapAt) and bytes[gapAt + gapSize,
    // end) are the text; with no gap (gapSize 0) the whole string is, whatever gapAt. Never
    // empty of characters while the chunk is in the tree. A chunk with a gap is chunkCapacity
    // bytes long, so a full chunk has none, and a shorter string none either.
    std::string bytes;
    TextCounts own;
    TextCounts subtree; // this chunk's and those of every chunk below it
    std::uint32_t parent = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t previous = 0; // the neighbours in text order
    std::uint32_t next = 0;
    std::uint32_t priority = 0;
    // Where the chunk's first and last newline, space and non-space stand, each found when
    // first asked for and kept up to date as the chunk changes: moves to and fro ask the same
    // chunks again and again. Each is an index into `bytes`, which typing into the gap moves
    // none of.
    std::uint16_t firstOf[3] = {unknownEdge, unknownEdge, unknownEdge};
    std::uint16_t lastOf[3] = {unknownEdge, unknownEdge, unknownEdge};
    std::uint16_t gapAt = 0;
    std::uint16_t gapSize = 0;
    bool edgesKnown = false; // any of them, so that typing into a chunk of none costs nothing
};

// How many characters the chunk holds, and its characters before and after its gap.
inline std::size_t chunkLength(const Chunk& chunk) {
    return chunk.bytes.size() - chunk.gapSize;
}
inline std::size_t gapStart(const Chunk& chunk) {
    return chunk.gapSize == 0 ? chunk.bytes.size() : chunk.gapAt;
}
inline std::string_view chunkFront(const Chunk& chunk) {
    return {chunk.bytes.data(), gapStart(chunk)};
}
inline std::string_view chunkBack(const Chunk& chunk) {
    const std::size_t from = gapStart(chunk) + chunk.gapSize;
    return {chunk.bytes.data() + from, chunk.bytes.size() - from};
}

struct ChunkHint {
    std::uint32_t chunk = 0; // 0: none
    TextCounts before;
};

struct TextModel {
    std::vector<Chunk> chunks = std::vector<Chunk>(1);
    std::vector<std::uint32_t> freeChunks; // dropped chunks, to be used again
    std::uint32_t root = 0;
    std::uint32_t first = 0; // the text's first and last chunks
    std::uint32_t last = 0;
    std::uint32_t random = 0x9E3779B9; // a fixed generator, so every run builds the same tree
    std::size_t length = 0;
    std::size_t newlines = 0;
    std::size_t cursor = 0;
    // The last two chunks found and the counts before each, the latest first: typing stays in
    // one chunk for hundreds of keys, and a move that goes back and forth lands in two, so most
    // lookups need no search.
    ChunkHint hints[2];
    // The one chunk whose own counts have changed since the counts above it were: a run of
    // typing adds to one chunk, and the tree is brought up to date only when it is read.
    std::uint32_t dirtyChunk = 0;
    TextCounts dirtyCounted; // its own counts as the tree still has them
};

void insertCharacter(TextModel& text, char c);
// Several characters at once, as many insertCharacter calls would put them in.
void insertText(TextModel& text, std::string_view characters);
// Removes up to `count` characters from the cursor on, appending them to `removed` when given.
void removeText(TextModel& text, std::size_t count, std::string* removed);
// Backspace and Delete; each returns whether a character was removed.
bool removeBeforeCursor(TextModel& text);
bool removeAtCursor(TextModel& text);

void moveLeft(TextModel& text);
void moveRight(TextModel& text);
void moveLineStart(TextModel& text);
void moveLineEnd(TextModel& text);
void moveLineUp(TextModel& text);
void moveLineDown(TextModel& text);
void moveWordLeft(TextModel& text);
void moveWordRight(TextModel& text);
void moveTextStart(TextModel& text);
void moveTextEnd(TextModel& text);

// The character at `pos`, as the log's byte for it; -1 past the text's end.
int characterAt(TextModel& text, std::size_t pos);

// What stands before the cursor, for telling where in the text a character is typed. Blanks
// are space and tab.
struct CursorContext {
    int before = -1;        // the character just before the cursor; -1 at the text's start
    bool lineBlank = true;  // everything from the line's start to the cursor is blanks
    int lastNonBlank = -1;  // the last character before the cursor on its line that is not a
                            // blank; -1 when the line is blank up to the cursor
};
CursorContext cursorContext(TextModel& text);

// The text in text order, the log's bytes as typed, a chunk at a time, or a chunk's part
// before and after its gap while it has one (never an empty part); valid until the next
// edit. Once closeGaps has run, each chunk is one part.
struct TextChunkIterator {
    const TextModel* text = nullptr;
    std::uint32_t chunk = 0; // 0: past the last
    bool back = false;       // the chunk's part after its gap

    std::string_view operator*() const;
    TextChunkIterator& operator++();
    bool operator==(const TextChunkIterator&) const = default;
};

struct TextChunks {
    const TextModel* text;
    TextChunkIterator begin() const;
    TextChunkIterator end() const;
};

TextChunks textChunks(const TextModel& text);
// Closes every chunk's gap, so that each is read in one part: for when the text is read
// whole, at the log's end.
void closeGaps(TextModel& text);
struct CharacterTable;
// The whole text as UTF-8 through the log's character table (for tests and small outputs).
std::string textUtf8(const TextModel& text, const CharacterTable& characters);

} // namespace typvue
