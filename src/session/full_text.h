// The full text of a session: every character ever typed, in text order, the removed ones
// kept in place, each with the insertion it was typed in and the deletion that removed it,
// and the break marks where revisions began. Held as chunks of at most `fullChunkCapacity`
// characters in a treap ordered by text position whose nodes count the characters still
// standing below them, so that finding a live position costs O(log n) plus one chunk's scan.
// The text only grows: nothing is ever taken out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

inline constexpr std::size_t fullChunkCapacity = 128;
// A chunk whose marks take more bytes than this is split as a full one is: every edit reads
// and writes all of a chunk's marks.
inline constexpr std::size_t fullChunkMarkBytes = fullChunkCapacity;

enum class MarkKind : std::uint8_t { insertion, deletion, breakMark };

// An insertion or deletion mark sets that number for the chunk's characters from `offset` on;
// a break mark stands just before the character at `offset` (or at the chunk's end).
struct TextMark {
    std::size_t offset = 0;
    std::uint64_t number = 0;
    MarkKind kind = MarkKind::insertion;
};

// Marks are packed in bytes, each as two varints: the offset's step from the mark before it
// with the kind in the low two bits, then 0 for number 0, or else 1 + the zigzagged step from
// the last number other than 0. Editing at one place makes numbers one apart, so most marks
// take two bytes. A reading of them, or a writing, keeps its place here.
struct MarkCursor {
    std::size_t at = 0; // in the bytes, when reading
    std::size_t offset = 0;
    std::uint64_t number = 0;
};

// Reads the mark at the cursor in a chunk's marks; false past the last one.
bool nextMark(const std::string& marks, MarkCursor& cursor, TextMark& mark);

// Chunks are named by their index in `FullText::chunks`; 0 is none. Every chunk starts with
// both numbers 0, so it reads on its own.
struct FullChunk {
    std::string characters; // code page 437, removed ones included
    std::string marks; // by offset, packed; break marks at one offset in their order
    std::uint32_t standing = 0;
    std::uint64_t subtreeStanding = 0;
    std::uint32_t subtreeChunks = 1;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t next = 0; // in text order
    std::uint32_t priority = 0;
};

// A chunk's characters with their numbers spelled out, while it is edited. A few chunks are
// held so ("warm"), the ones edited last, so that edits going back and forth between chunks
// next to each other spell none out again; their marks are stale meanwhile.
inline constexpr std::size_t warmChunks = 16;
struct ChunkWork {
    std::uint32_t chunk = 0; // 0: the slot is free
    std::uint64_t used = 0;  // when it was last made hot, for giving up the longest unused
    std::size_t edit = 0;    // just after its last edit, where the next is expected
    // A place in it last looked up, and the standing characters ahead of it there: the next
    // lookup steps from there.
    std::size_t offset = 0;
    std::uint64_t ahead = 0;
    std::vector<std::uint64_t> insertion;
    std::vector<std::uint64_t> deletion;
    std::vector<std::pair<std::size_t, std::uint64_t>> breaks; // offset, number
};

struct FullText {
    std::vector<FullChunk> chunks = std::vector<FullChunk>(2); // chunk 1: the first, empty
    std::uint32_t root = 1;
    std::uint32_t first = 1;
    std::uint32_t last = 1;
    std::uint32_t random = 0x9E3779B9; // a fixed generator: every run builds the same tree
    std::uint64_t standing = 0;
    // Characters typed at the end that the counts above the last chunk do not have yet:
    // steady typing only appends, and needs no walk down the tree.
    std::uint64_t pendingAtEnd = 0;
    // The numbers of the last chunk's last character, for appending without a look; not while
    // the last chunk is warm.
    std::uint64_t endInsertion = 0;
    std::uint64_t endDeletion = 0;
    bool lastWarm = false;
    std::vector<std::uint32_t> path; // the chunks passed on the way to one, for its counts
    std::vector<ChunkWork> warm = std::vector<ChunkWork>(warmChunks);
    std::uint64_t uses = 0;
    std::vector<char> packed; // marks being written, with room for the most they can take
    // The warm chunk edited last (`hotSlot` in `warm`). The counts on `path` and above it do
    // not have its edits yet: until an edit goes to another chunk no tree is walked.
    std::uint32_t hot = 0;
    std::uint32_t hotSlot = 0;
    std::uint64_t hotStart = 0;    // the standing characters before it
    std::uint32_t hotBefore = 0;   // the chunks before it
    std::uint32_t hotStanding = 0; // its standing count that the counts on `path` have
    // Removals numbered 0 in it since it was made hot: its count took them, its characters
    // did not, and it has them back when it is left.
    std::uint32_t hotUnnumbered = 0;
};

// At live position k: just before the (k+1)-th character still standing, after any removed
// characters and break marks there, or at the very end when k is the standing count.
void addBreakMark(FullText& text, std::uint64_t livePosition, std::uint64_t number);
void addCharacter(FullText& text, std::uint64_t livePosition, char c, std::uint64_t insertion);
// Gives the (k+1)-th standing character the deletion's number; k is below the standing count.
void removeCharacter(FullText& text, std::uint64_t liveIndex, std::uint64_t deletion);
// The same for a run of characters: put in from `livePosition` on, or `count` removed there.
void addCharacters(FullText& text, std::uint64_t livePosition, std::string_view characters, std::uint64_t insertion);
void removeCharacters(FullText& text, std::uint64_t liveIndex, std::uint64_t count, std::uint64_t deletion);
// Writes back the chunks held spelled out. The text must be settled before it is read.
void settleFullText(FullText& text);

// The full text read in order, a break mark or a run of characters at a time, without the
// chunks' layout: what every writer of it walks. The text is settled. A run's characters have
// the same numbers and no break mark between them; it lies within one chunk.
struct FullTextStep {
    bool end = false;       // nothing more
    bool breakMark = false; // a break mark, numbered `number`; otherwise a run of characters
    std::string_view characters;
    std::uint64_t insertion = 0; // the run's numbers
    std::uint64_t deletion = 0;
    std::uint64_t number = 0;
};
struct FullTextReading {
    const FullText* text = nullptr;
    std::uint32_t chunk = 0;
    std::size_t at = 0; // the next character's offset in the chunk
    MarkCursor cursor;
    TextMark mark;
    bool more = false; // `mark` is the chunk's next mark
    std::uint64_t insertion = 0;
    std::uint64_t deletion = 0;
};
FullTextReading readFullText(const FullText& text);
FullTextStep nextStep(FullTextReading& reading);

} // namespace typvue
