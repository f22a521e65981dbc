// The text as the keystrokes leave it: characters and a cursor, edited by the keys that
// insert, remove and move. Held as a row of chunks of at most `chunkCapacity` bytes with
// running counts over them, so every edit and every move, a far jump or a line up included,
// costs O(log n) plus a scan of one chunk, however long the text and whatever the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace typvue {

inline constexpr std::size_t chunkCapacity = 1024;

// Counts per chunk in Fenwick trees (1-based), for prefix sums and rank searches.
struct ChunkCounts {
    std::vector<std::size_t> length;
    std::vector<std::size_t> newlines;
    std::vector<std::size_t> spaces; // blank, tab and newline
};

struct TextModel {
    std::vector<std::string> chunks; // none empty
    ChunkCounts counts;
    std::size_t length = 0;
    std::size_t newlines = 0;
    std::size_t cursor = 0;
    // The chunk the last position was found in, and where it starts: typing stays in one
    // chunk for hundreds of keys, so most lookups need no search.
    std::size_t hintChunk = 0;
    std::size_t hintStart = 0;
    bool hintValid = false;
};

void insertCharacter(TextModel& text, char c);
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

// Hands out the text as UTF-8 and empties the model; each chunk is released as soon as it is
// converted, so the text is never held twice.
std::string takeTextUtf8(TextModel& text);

} // namespace typvue
