// Logs of fixed shapes for the benchmarks, beside the writer model's sessions: they load the
// analysis and its text model in one way each, as no writer would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace stress {

// Every keystroke edits or moves inside the text: lines typed, then each of the moving keys
// in turn with a character typed there and taken back with Backspace and with Delete.
bool writeEditing(std::uint64_t entries, std::FILE* file);

// Random keystrokes, drawn one by one from `seed`: a fifth of them arrows (Left, Right, Up
// and Down alike), a tenth Backspace, the rest letters, Space and Enter (of those, one in six
// a Space and one in 42 an Enter, the others letters a to z alike). The keys come 2 to 7
// ticks apart, now and then with a pause of 30 ticks more, as in steady typing. No comments.
bool writeEdited(std::uint64_t entries, std::uint64_t seed, std::FILE* file);

// The logs that would make a naive text model hang, DIR/NAME.log of `entries` keystrokes each:
//   left       text, then nothing but Left presses
//   jumps      Ctrl Home, a character, Ctrl End, a character, over and over
//   updown     thousands of short lines, then Up and Down across all of them
//   words      one long word, then Ctrl Left and Ctrl Right across it
//   boundary   a text of full chunks, then a character and Backspace, over and over, where
//              two full chunks meet (the new chunk is made and dropped every time)
//   blankword  a tenth of the entries blanks, a tenth one word, then Ctrl Left and Ctrl
//              Right: every move crosses the whole word and meets the blanks
//   longlines  two lines of a quarter of the entries each, then Up, End, Home, Down, Home,
//              End: every move crosses or seeks a whole line
//   endbs      a third of the entries text, then Ctrl End and Backspace: a deletion of one
//              character each, every one beginning where the last left off
//   leftdel    the same with Left and Delete
//   holdbs     half the entries text, then a held Backspace: one deletion of all of it
bool writePathological(std::uint64_t entries, const std::string& dir);

} // namespace stress
