// The writing process as text: the linear form, every entry in log order with the pauses
// in place, written as the log is read; and S-notation, the full text with each revision in
// place and a break mark where it began, written once the log is read (the stream of
// session/snotation.h, rendered).
#pragma once

#include "log/entry.h"
#include "log/log_characters.h"
#include "session/session_analysis.h"
#include "session/snotation.h"
#include "session/writing_measures.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string>

namespace typvue {

struct LinearText {
    OutputBuffer* out = nullptr;
    std::string utf8; // one comment's text, kept for its capacity
    const SessionAnalysis* analysis = nullptr; // the log's, from its start
};
void addLinearEntry(LinearText& linear, const Entry& entry, const EntryEffect& effect);

// S-notation as text: insertions in { }, deletions in [ ], each closed by its revision's
// number, and | with the number where each revision began; the numbers in subscript digits.
void writeSnotation(OutputBuffer& out, const CharacterTable& characters, const SNotation& notation);

} // namespace typvue
