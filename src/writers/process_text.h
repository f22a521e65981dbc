// The writing process as text: the linear form, every entry in log order with the pauses
// in place, written as the log is read; and S-notation, the full text with each revision in
// place and a break mark where it began, written once the log is read.
#pragma once

#include "log/log_records.h"
#include "session/full_text.h"
#include "session/writing_measures.h"
#include "writers/output_buffer.h"

#include <cstdint>
#include <string>

namespace typvue {

struct LinearText {
    OutputBuffer* out = nullptr;
    std::string utf8; // one comment's text, kept for its capacity
};
void addLinearEntry(LinearText& linear, const LogEntry& entry, const EntryEffect& effect);

struct SNotation {
    FullText text;
    std::uint64_t revision = 0; // the revision under way, 0 when none
    // The cursor as the last keystroke that changed the text left it: where writing stopped.
    std::uint64_t writingStopped = 0;
};
// Follows the keystroke the effect tells of; `cursor` is the cursor after it.
void addToSnotation(SNotation& notation, const EntryEffect& effect, std::uint64_t cursor);
void writeSnotation(OutputBuffer& out, const SNotation& notation);

} // namespace typvue
