#include "session/writing_measures.h"

#include "clock/clock_text.h"
#include "platform/platform_io.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace typvue {

namespace {

// The location rules read the text before the cursor as four bits: the character just before
// it is a blank, or a word character; the line is blanks up to the cursor; the line's last
// non-blank ends a sentence. A typed character's location and the bits after it are then
// looked up, not branched on, since which rule applies changes from key to key.
constexpr std::uint8_t beforeBlank = 1;
constexpr std::uint8_t beforeWord = 2;
constexpr std::uint8_t lineBlank = 4;
constexpr std::uint8_t sentenceEnded = 8;

constexpr std::size_t classIndex(CharacterClass c) {
    return static_cast<std::size_t>(c);
}

// The place, and so the location, of typing a character of class c: the location rules in
// order, each location then split by what ends or starts there.
consteval PausePlace placeByRule(std::uint8_t context, CharacterClass c) {
    if (c == CharacterClass::newline) {
        return PausePlace::paragraphEnd;
    }
    if ((context & lineBlank) != 0) {
        return PausePlace::paragraphStart;
    }
    if (c == CharacterClass::sentenceEnd) {
        return PausePlace::sentenceEnd;
    }
    if ((context & sentenceEnded) != 0 && c == CharacterClass::blank) {
        return PausePlace::sentenceGap;
    }
    if ((context & sentenceEnded) != 0 && (context & beforeBlank) != 0) {
        return PausePlace::sentenceStart;
    }
    const bool afterWord = (context & beforeWord) != 0;
    if (c == CharacterClass::word) {
        return afterWord ? PausePlace::withinWord : PausePlace::wordStart;
    }
    return afterWord ? PausePlace::wordEnd : PausePlace::betweenWords;
}

// After typing a character of class c the context keeps the bits in kept[c] and gains those
// in set[c].
struct ContextStep {
    std::array<std::uint8_t, characterClassCount> kept{};
    std::array<std::uint8_t, characterClassCount> set{};
};

constexpr ContextStep contextSteps = [] {
    ContextStep step;
    step.set[classIndex(CharacterClass::newline)] = lineBlank;
    step.kept[classIndex(CharacterClass::blank)] = lineBlank | sentenceEnded;
    step.set[classIndex(CharacterClass::blank)] = beforeBlank;
    step.set[classIndex(CharacterClass::word)] = beforeWord;
    step.set[classIndex(CharacterClass::sentenceEnd)] = sentenceEnded;
    return step;
}();

// All that typing a character of a class in a context does, in one row: its place, the context
// after it, and whether it begins a word (a word character where the one before was not).
struct TypedStep {
    PausePlace place = PausePlace::other;
    std::uint8_t next = 0;
    std::uint8_t wordStart = 0;
};

constexpr auto typingSteps = []() consteval {
    // Eight columns, so that a row is found by a shift.
    std::array<std::array<TypedStep, 8>, 16> table{};
    for (std::uint8_t context = 0; context < 16; ++context) {
        for (std::size_t c = 0; c < characterClassCount; ++c) {
            const auto typed = static_cast<CharacterClass>(c);
            table[context][c] = {
                .place = placeByRule(context, typed),
                .next = static_cast<std::uint8_t>((context & contextSteps.kept[c]) | contextSteps.set[c]),
                .wordStart = static_cast<std::uint8_t>(typed == CharacterClass::word && (context & beforeWord) == 0)};
        }
    }
    return table;
}();

// A character of the text by its byte, or -1 for none.
CharacterClass classAt(const CharacterClasses& classes, int c) {
    return c < 0 ? CharacterClass::other : classes[static_cast<unsigned char>(c)];
}

std::uint8_t contextOf(const CharacterClasses& classes, const CursorContext& cursor) {
    const CharacterClass before = classAt(classes, cursor.before);
    return static_cast<std::uint8_t>((before == CharacterClass::blank ? beforeBlank : 0) |
                                     (before == CharacterClass::word ? beforeWord : 0) |
                                     (cursor.lineBlank ? lineBlank : 0) |
                                     (classAt(classes, cursor.lastNonBlank) == CharacterClass::sentenceEnd ? sentenceEnded : 0));
}

// A record byte holds the two flags and a step below 62; a longer step follows the marker 63
// as seven bits a byte, lowest first. The marker 62 is a keystroke that edited more than one
// character: its step, the characters it put in and those it removed follow, each so.
constexpr std::uint8_t textKeyFlag = 1;
constexpr std::uint8_t removedFlag = 2;
constexpr unsigned editStep = 62;
constexpr unsigned longStep = 63;
constexpr std::size_t recordMemory = std::size_t{1} << 20;

[[gnu::noinline, gnu::cold]] void spill(KeystrokeRecord& record) {
    // A short log's record never leaves memory, nor takes more of it than it needs.
    if (record.bytes.size() < recordMemory) {
        record.bytes.resize(std::max<std::size_t>(4096, record.bytes.size() * 2));
        return;
    }
    if (record.inMemory) {
        // No file to be had: the record grows in memory instead.
        record.bytes.resize(record.bytes.size() * 2);
        return;
    }
    if (record.spillFd < 0) {
        record.spillFd = openTemporaryFile();
        if (record.spillFd < 0) {
            record.inMemory = true;
            return spill(record);
        }
    }
    if (writeFully(record.spillFd, reinterpret_cast<const char*>(record.bytes.data()), record.used) !=
        WriteResult::written) {
        record.inMemory = true;
        return spill(record);
    }
    record.spilled += record.used;
    record.used = 0;
}

[[gnu::always_inline]] inline void addRecord(KeystrokeRecord& record, std::uint32_t step, std::uint8_t flags) {
    // A step and its flags take at most six bytes.
    if (record.bytes.size() - record.used < 6) {
        spill(record);
    }
    char8_t* at = record.bytes.data() + record.used;
    if (step < editStep) {
        *at = static_cast<char8_t>(step << 2 | flags);
        ++record.used;
        return;
    }
    *at++ = static_cast<char8_t>(longStep << 2 | flags);
    std::size_t used = record.used + 1;
    do {
        const auto low = static_cast<std::uint8_t>(step & 0x7F);
        step >>= 7;
        *at++ = static_cast<char8_t>(low | (step != 0 ? 0x80 : 0));
        ++used;
    } while (step != 0);
    record.used = used;
}

// Seven bits a byte, lowest first.
void addVarint(KeystrokeRecord& record, std::uint64_t value) {
    do {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        record.bytes[record.used++] = static_cast<char8_t>(low | (value != 0 ? 0x80 : 0));
    } while (value != 0);
}

[[gnu::noinline, gnu::cold]] void addEditRecord(KeystrokeRecord& record, std::uint32_t step, std::uint8_t flags,
                                                std::uint64_t inserted, std::uint64_t removed) {
    // The marker and three numbers of ten bytes at most.
    while (record.bytes.size() - record.used < 32) {
        spill(record);
    }
    record.bytes[record.used++] = static_cast<char8_t>(editStep << 2 | flags);
    addVarint(record, step);
    addVarint(record, inserted);
    addVarint(record, removed);
}

__extension__ typedef unsigned __int128 Wide;

// The keystroke's step and flags, for the slices when they are asked for.
[[gnu::always_inline]] inline void addKeystrokeRecord(MeasuresState& m, const MeasuredKeystroke& k) {
    if (m.options.slices > 0) {
        const auto flags = static_cast<std::uint8_t>((k.action.keyClass == KeyClass::text ? textKeyFlag : 0) |
                                                     (k.removed ? removedFlag : 0));
        addRecord(m.record, k.interval, flags);
    }
}

// The first blocks between marks, and the most marks kept: some 256 KiB of them at any log
// size, and a few thousand keystrokes read back for each slice boundary.
constexpr std::uint64_t firstMarkEvery = 128;
constexpr std::size_t maxMarks = 4096;

// Counts the keystrokes into their slices at the threshold `t`: a block between two marks that
// lies inside one slice from the marks' counts, any other keystroke by keystroke from the
// record, the file first.
bool countSlices(MeasuresState& m, std::size_t t) {
    const std::vector<SliceMark>& marks = m.record.marks;
    const std::uint64_t typingTicks = marks.back().totals.elapsedTicks;
    const std::uint64_t n = m.options.slices;
    std::vector<TimeSlice>& slices = m.slices[t];
    slices.assign(n, TimeSlice{});
    for (std::uint64_t s = 0; s < n; ++s) {
        slices[s].startSeconds = static_cast<double>(Wide{s} * typingTicks) / (static_cast<double>(n) * m.options.clock.unitsPerSecond);
        slices[s].endSeconds = static_cast<double>(Wide{s + 1} * typingTicks) / (static_cast<double>(n) * m.options.clock.unitsPerSecond);
    }
    std::uint64_t elapsed = 0;
    std::uint64_t length = 0;
    std::uint32_t step = 0;
    unsigned shift = 0;
    bool inStep = false;
    std::uint8_t flags = 0;
    // Elapsed time only grows, so each keystroke's slice is found by passing the starts of
    // the next ones: slice s + 1 starts at the least e with e * n >= (s + 1) * T.
    std::vector<std::uint64_t> starts(n + 1, ~std::uint64_t{0});
    for (std::uint64_t s = 1; s < n && typingTicks > 0; ++s) {
        const Wide product = Wide{s} * typingTicks;
        starts[s] = static_cast<std::uint64_t>(product / n + (product % n != 0 ? 1 : 0));
    }
    std::uint64_t current = 0;
    std::uint64_t nextStart = starts[1];
    TimeSlice* slice = &slices[0];
    const std::uint32_t pauseTicks = m.options.pauseTicksAtLeast[t];
    const std::size_t later = m.options.thresholds - 1;
    auto count = [&](std::uint32_t d, std::uint8_t f, std::uint64_t typed, std::uint64_t removed) {
        elapsed += d;
        while (elapsed >= nextStart) {
            ++current;
            nextStart = starts[current + 1];
            slice = &slices[current];
        }
        ++slice->counts.keystrokes;
        slice->counts.textKeys += f & textKeyFlag;
        slice->counts.removedCharacters += removed;
        length = length + typed - removed;
        if (d >= pauseTicks) {
            ++slice->counts.pauses;
            slice->counts.pauseTicks += d;
        }
        slice->textLength = length;
    };
    // An edit's numbers: its step, the characters put in and those removed.
    std::array<std::uint64_t, 3> edit{};
    std::size_t editAt = 0;
    bool inEdit = false;
    auto decode = [&](const char8_t* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            if (inStep) {
                step |= static_cast<std::uint32_t>(b & 0x7F) << shift;
                shift += 7;
                if ((b & 0x80) == 0) {
                    inStep = false;
                    count(step, flags, flags & textKeyFlag, (flags & removedFlag) >> 1);
                }
                continue;
            }
            if (inEdit) {
                edit[editAt] |= static_cast<std::uint64_t>(b & 0x7F) << shift;
                shift += 7;
                if ((b & 0x80) == 0) {
                    shift = 0;
                    if (++editAt == edit.size()) {
                        inEdit = false;
                        count(static_cast<std::uint32_t>(edit[0]), flags, edit[1], edit[2]);
                    }
                }
                continue;
            }
            flags = b & 3;
            if ((b >> 2) == longStep) {
                inStep = true;
                step = 0;
                shift = 0;
            } else if ((b >> 2) == editStep) {
                inEdit = true;
                edit = {};
                editAt = 0;
                shift = 0;
            } else {
                count(b >> 2, flags, flags & textKeyFlag, (flags & removedFlag) >> 1);
            }
        }
    };
    // The record's bytes in order: the file's, read a block at a time, then memory's. A file
    // that failed after taking some of the record still holds that part whole.
    KeystrokeRecord& record = m.record;
    std::uint64_t fileLeft = record.spillFd >= 0 ? record.spilled : 0;
    std::vector<char8_t> block;
    bool sound = fileLeft == 0 || rewindFile(record.spillFd);
    bool memoryTaken = false;
    const char8_t* at = nullptr;
    std::size_t left = 0;
    auto consume = [&](std::uint64_t bytes, bool decoded) {
        while (bytes > 0) {
            if (left == 0 && fileLeft > 0) {
                block.resize(std::size_t{1} << 16);
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(fileLeft, block.size()));
                const ReadResult read = readFully(record.spillFd, reinterpret_cast<char*>(block.data()), want);
                if (read.failed || read.got != want) {
                    return false;
                }
                fileLeft -= want;
                at = block.data();
                left = want;
            } else if (left == 0 && !memoryTaken) {
                memoryTaken = true;
                at = record.bytes.data();
                left = record.used;
            } else if (left == 0) {
                return false;
            }
            const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, left));
            if (decoded) {
                decode(at, now);
            }
            at += now;
            left -= now;
            bytes -= now;
        }
        return true;
    };
    for (std::size_t k = 0; sound && k + 1 < marks.size(); ++k) {
        const SliceTotals& from = marks[k].totals;
        const SliceTotals& to = marks[k + 1].totals;
        const bool whole = to.elapsedTicks < nextStart;
        if (whole && to.counts.keystrokes > from.counts.keystrokes) {
            SliceCounts between = to.counts;
            between -= from.counts;
            if (t > 0) {
                const PauseTotals& before = m.record.laterPauses[k * later + t - 1];
                const PauseTotals& after = m.record.laterPauses[(k + 1) * later + t - 1];
                between.pauses = after.pauses - before.pauses;
                between.pauseTicks = after.pauseTicks - before.pauseTicks;
            }
            slice->counts += between;
            slice->textLength = to.textLength;
            elapsed = to.elapsedTicks;
            length = to.textLength;
        }
        sound = consume(marks[k + 1].recordAt - marks[k].recordAt, !whole);
    }
    for (std::uint64_t s = 1; s < n; ++s) {
        if (slices[s].counts.keystrokes == 0) {
            slices[s].textLength = slices[s - 1].textLength;
        }
    }
    return sound;
}

} // namespace

void countBatched(const MeasuresState& measures) {
    // The bound held in a local: the counts' stores might be taken to change it.
    const std::uint32_t n = measures.batchedCount;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint16_t code = measures.batched[i];
        measures.places[code >> 12].add(code & 0xFFFu);
    }
    measures.batchedCount = 0;
}

void startMeasures(WritingMeasures& measures, const MeasureOptions& options) {
    MeasuresState& m = measures.state;
    m.options = options;
    m.batchedCount = 0;
    for (TickHistogram& place : m.places) {
        place.reset();
    }
    for (TickHistogram& location : m.locations) {
        location.reset();
    }
    m.wordsTyped = 0;
    // Without slices the countdown to a mark never runs out.
    m.record.marks.assign(1, SliceMark{});
    m.record.laterPauses.assign(options.thresholds - 1, PauseTotals{});
    m.record.markEvery = options.slices > 0 ? firstMarkEvery : ~std::uint64_t{0};
    m.record.untilMark = m.record.markEvery;
}

void markSlices(WritingMeasures& measures, const SliceTotals& totals, std::span<const PauseTotals> later) {
    KeystrokeRecord& r = measures.state.record;
    r.marks.push_back({r.spilled + r.used, totals});
    r.laterPauses.insert(r.laterPauses.end(), later.begin(), later.end());
    // The marks are every markEvery keystrokes from the first, so those left stand at every
    // other one from the first, and the latest, at an even count of blocks, stays.
    if (r.marks.size() > maxMarks) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < r.marks.size(); i += 2) {
            std::copy_n(r.laterPauses.begin() + static_cast<std::ptrdiff_t>(i * later.size()), later.size(),
                        r.laterPauses.begin() + static_cast<std::ptrdiff_t>(kept * later.size()));
            r.marks[kept++] = r.marks[i];
        }
        r.marks.resize(kept);
        r.laterPauses.resize(kept * later.size());
        r.markEvery *= 2;
    }
    r.untilMark = r.markEvery;
}

namespace {

// Out of line, but not cold: a batch is due every 256 keystrokes.
[[gnu::noinline]] void countBatchedFull(const MeasuresState& m) {
    countBatched(m);
}

static_assert(TickHistogram::denseTicks == 4096 && pausePlaceCount <= 16, "a place and a tick count share 16 bits");

// An interval charged to its place: batched when it has a slot of its own there.
[[gnu::always_inline]] inline void addToPlace(MeasuresState& m, PausePlace place, std::uint32_t ticks) {
    if (ticks < TickHistogram::denseTicks) [[likely]] {
        m.batched[m.batchedCount] = static_cast<std::uint16_t>(static_cast<unsigned>(place) << 12 | ticks);
        if (++m.batchedCount == m.batched.size()) [[unlikely]] {
            countBatchedFull(m);
        }
        return;
    }
    m.places[static_cast<std::size_t>(place)].add(ticks);
}

// After a move or a removal only: typing keeps the context up to date itself.
[[gnu::noinline]] void lookUpContext(MeasuresState& m, TextModel& text) {
    m.context = contextOf(*m.options.classes, cursorContext(text));
    m.contextKnown = true;
}

// The place of every key but a text key's, by its class: looked up, since a switch on the
// class is a jump the edited log's random keys mispredict.
constexpr auto keyPlaces = [] {
    std::array<PausePlace, keyClassCount> table{};
    table[static_cast<std::size_t>(KeyClass::text)] = PausePlace::other; // found from the text
    table[static_cast<std::size_t>(KeyClass::backspace)] = PausePlace::revision;
    table[static_cast<std::size_t>(KeyClass::deleteKey)] = PausePlace::revision;
    table[static_cast<std::size_t>(KeyClass::navigation)] = PausePlace::navigation;
    table[static_cast<std::size_t>(KeyClass::other)] = PausePlace::other;
    return table;
}();

} // namespace

PausePlace locateKeystroke(WritingMeasures& measures, TextModel& text, KeyClass keyClass, CharacterClass typed) {
    MeasuresState& m = measures.state;
    if (keyClass != KeyClass::text) {
        return keyPlaces[static_cast<std::size_t>(keyClass)];
    }
    if (!m.contextKnown) {
        lookUpContext(m, text);
    }
    return typingSteps[m.context][classIndex(typed)].place;
}

namespace {

// Returns the revision ended, for the effect.
[[gnu::noinline, gnu::cold]] const Revision* closeRevision(MeasuresState& m) {
    if (!m.backspaced.empty()) {
        m.revision.text.insert(m.revision.text.begin(), m.backspaced.rbegin(), m.backspaced.rend());
        m.backspaced.clear();
    }
    // Field by field, and the text only when kept: a whole revision moved and cleared costs the
    // edited log's every few keys more than the rest of their measures. The next revision's
    // start sets every field, so the one under way needs no clearing.
    Revision& done = m.revisionDone;
    const Revision& ended = m.revision;
    done.number = ended.number;
    done.deletion = ended.deletion;
    done.leadingEdge = ended.leadingEdge;
    done.first = ended.first;
    done.intervalBefore = ended.intervalBefore;
    done.position = ended.position;
    done.characters = ended.characters;
    if (m.options.keepRevisionTexts) {
        done.text.swap(m.revision.text);
        m.revision.text.clear();
    }
    m.revising = MeasuresState::Revising::none;
    return &m.revisionDone;
}

void endRevision(MeasuresState& m, EntryEffect& events) {
    events.revisionEnded = closeRevision(m);
}

// Takes values, not the keystroke, so that the keystroke never needs to be in memory. Returns
// the revision's number.
[[gnu::noinline, gnu::cold]] std::uint64_t openRevision(MeasuresState& m, EntryPlace first,
                                                        std::optional<std::uint32_t> intervalBefore,
                                                        std::size_t cursor, std::size_t length, bool deletion) {
    m.revising = deletion ? MeasuresState::Revising::deleting : MeasuresState::Revising::inserting;
    m.revision.number = ++m.revisionsNumbered;
    m.revision.deletion = deletion;
    m.revision.leadingEdge = deletion && cursor == length;
    m.revision.first = first;
    m.revision.intervalBefore = intervalBefore;
    m.revision.position = cursor;
    m.revision.characters = 0;
    m.revision.text.clear();
    ++(deletion ? m.revisions.deletions : m.revisions.insertions);
    m.revisions.leadingEdgeDeletions += m.revision.leadingEdge ? 1u : 0u;
    return m.revision.number;
}

void startRevision(MeasuresState& m, EntryEffect& k, std::size_t cursor, std::size_t length,
                   std::uint32_t tickCount, bool deletion) {
    k.revisionBegun = openRevision(m, {k.entry, tickCount, k.elapsedTicks}, k.interval, cursor, length, deletion);
}

// A key's own revision, begun by the keystroke `k`, told to the effect when one is made.
// Inlined, so that the keystroke stays in registers.
template <bool Effect>
[[gnu::always_inline]] inline void startKeyRevision(MeasuresState& m, const MeasuredKeystroke& k, EntryEffect& effect, bool deletion) {
    const std::uint64_t number =
        openRevision(m, {k.entry, k.tickCount, k.elapsedTicks},
                     k.timed ? std::optional<std::uint32_t>{k.interval} : std::nullopt, k.cursor, k.length, deletion);
    if constexpr (Effect) {
        effect.revisionBegun = number;
    }
}

// Without an effect no output reads the revision ended, so the record of it is not written:
// an edited log ends a revision every few keys. Its text, when kept, is still put together.
template <bool Effect>
[[gnu::always_inline]] inline void endKeyRevision(MeasuresState& m, EntryEffect& effect) {
    if constexpr (Effect) {
        effect.revisionEnded = closeRevision(m);
    } else if (m.options.keepRevisionTexts) [[unlikely]] {
        closeRevision(m);
    } else {
        m.revising = MeasuresState::Revising::none;
    }
}

} // namespace

template <bool Effect>
void measureKeystroke(WritingMeasures& into, const MeasuredKeystroke& k, PausePlace place, EntryEffect& effect) {
    MeasuresState& measures = into.state;
    const KeyClass keyClass = k.action.keyClass;
    using Revising = MeasuresState::Revising;
    // Every keystroke but the log's first has an interval: laid out as the straight path.
    if (k.timed) [[likely]] {
        if constexpr (Effect) {
            effect.location = locationOf(place);
            effect.place = place;
        }
        addToPlace(measures, place, k.interval);
    }
    const bool keepText = measures.options.keepRevisionTexts;
    if (keyClass == KeyClass::text) {
        // Locating the key has looked the context up.
        const TypedStep& step = typingSteps[measures.context][classIndex(k.typed)];
        measures.wordsTyped += step.wordStart;
        measures.context = step.next;
        measures.burstOpen = true;
        // Typing inside the text makes an insertion, and goes on doing so wherever it is.
        if (measures.revising != Revising::inserting) {
            if (measures.revising == Revising::deleting) {
                endKeyRevision<Effect>(measures, effect);
            }
            if (k.cursor == k.length) {
                return addKeystrokeRecord(measures, k);
            }
            startKeyRevision<Effect>(measures, k, effect, false);
        }
        ++measures.revision.characters;
        ++measures.revisions.charactersInserted;
        if (keepText) {
            measures.revision.text.push_back(k.action.character);
        }
        return addKeystrokeRecord(measures, k);
    }

    const bool removal = keyClass == KeyClass::backspace || keyClass == KeyClass::deleteKey;
    if (removal || keyClass == KeyClass::navigation) {
        measures.contextKnown = false;
    }
    measures.burstOpen = false;
    // A run of removals, from the first that takes something, through those that take nothing.
    if (measures.revising != Revising::none && !(removal && measures.revising == Revising::deleting)) {
        endKeyRevision<Effect>(measures, effect);
    }
    if (removal && k.removed) {
        if (measures.revising == Revising::none) {
            startKeyRevision<Effect>(measures, k, effect, true);
        }
        ++measures.revision.characters;
        ++measures.revisions.charactersDeleted;
        if (keepText) {
            const char c = static_cast<char>(k.removedCharacter);
            if (keyClass == KeyClass::backspace) {
                measures.backspaced.push_back(c);
            } else {
                measures.revision.text.push_back(c);
            }
        }
    }
    addKeystrokeRecord(measures, k);
}

template void measureKeystroke<true>(WritingMeasures&, const MeasuredKeystroke&, PausePlace, EntryEffect&);
template void measureKeystroke<false>(WritingMeasures&, const MeasuredKeystroke&, PausePlace, EntryEffect&);

namespace {

// Ends the revision under way; when one already ended with this entry, that one is kept as the
// earlier of the two.
void endSecondRevision(MeasuresState& m, EntryEffect& effect) {
    if (effect.revisionEnded != nullptr) {
        m.earlierDone = std::move(m.revisionDone);
        effect.earlierRevisionEnded = &m.earlierDone;
    }
    endRevision(m, effect);
}

} // namespace

void movedWithoutKey(WritingMeasures& measures, EntryEffect& /*effect*/) {
    // No keystroke: the bursts' and revisions' rules, which speak of keystrokes alone, pass
    // over it, as they pass over a comment. A burst is open just when the last keystroke was
    // a text key.
    MeasuresState& m = measures.state;
    m.contextKnown = false;
    m.runGoesOn = m.runGoesOn || (m.burstOpen && m.revising == MeasuresState::Revising::none);
}

void endTextRun(WritingMeasures& measures) {
    measures.state.runGoesOn = false;
}

void textChangedWithoutKey(WritingMeasures& measures) {
    measures.state.contextKnown = false;
}

void measureEdit(WritingMeasures& into, const MeasuredKeystroke& k, PausePlace place, const MeasuredEdit& edit,
                 EntryEffect& effect, EntryEdit& record) {
    MeasuresState& m = into.state;
    using Revising = MeasuresState::Revising;
    const KeyClass keyClass = k.action.keyClass;
    if (k.timed) {
        effect.location = locationOf(place);
        effect.place = place;
        addToPlace(m, place, k.interval);
    }
    // The text before the cursor as located is the text before the edit's place only when the
    // edit begins at the cursor; then it goes on through the new text.
    if (m.contextKnown && edit.at == k.cursor) {
        for (const char c : edit.inserted) {
            const CharacterClass typed = (*m.options.classes)[static_cast<unsigned char>(c)];
            const TypedStep& step = typingSteps[m.context][classIndex(typed)];
            m.wordsTyped += step.wordStart;
            m.context = step.next;
        }
    } else {
        m.contextKnown = false;
    }
    const bool keepText = m.options.keepRevisionTexts;
    const bool removal = keyClass == KeyClass::backspace || keyClass == KeyClass::deleteKey;
    // The bursts go by the key's class, as for any keystroke: a text keystroke is one of its
    // burst's characters, whatever it typed.
    m.burstOpen = keyClass == KeyClass::text;
    if (edit.removed > 0) {
        // A Backspace or Delete over a selection goes on the deletion under way, as its own
        // removal would; any other key's removal is a deletion of its own.
        const bool goesOn = removal && edit.inserted.empty() && m.revising == Revising::deleting;
        if (!goesOn) {
            if (m.revising != Revising::none) {
                endRevision(m, effect);
            }
            // At the leading edge when the cursor stood at the text's end.
            startRevision(m, effect, k.cursor, k.length, k.tickCount, true);
            m.revision.position = edit.at;
            record.removalBegun = true;
        }
        m.revision.characters += edit.removed;
        m.revisions.charactersDeleted += edit.removed;
        if (keepText) {
            if (keyClass == KeyClass::backspace) {
                m.backspaced.append(edit.removedText.rbegin(), edit.removedText.rend());
            } else {
                m.revision.text.append(edit.removedText);
            }
        }
        record.removedIn = m.revision.number;
        if (!(removal && edit.inserted.empty())) {
            endSecondRevision(m, effect);
        }
    }
    const auto inserted = static_cast<std::uint64_t>(edit.inserted.size());
    if (inserted > 0) {
        const std::uint64_t lengthThen = k.length - edit.removed;
        if (edit.replaces || m.revising != Revising::inserting) {
            if (m.revising != Revising::none) {
                endSecondRevision(m, effect);
            }
            if (edit.replaces || (edit.at != lengthThen && !(m.runGoesOn && keyClass == KeyClass::text))) {
                startRevision(m, effect, edit.at, lengthThen, k.tickCount, false);
                record.insertionBegun = true;
            }
        }
        if (m.revising == Revising::inserting) {
            m.revision.characters += inserted;
            m.revisions.charactersInserted += inserted;
            if (keepText) {
                m.revision.text.append(edit.inserted);
            }
            record.insertedIn = m.revision.number;
        }
    } else if (edit.removed == 0 && m.revising != Revising::none) {
        endRevision(m, effect);
    }
    m.runGoesOn = m.runGoesOn && keyClass == KeyClass::text && m.revising == Revising::none;
    record.underWay = m.revising != Revising::none ? m.revision.number : 0;
    if (m.options.slices > 0) {
        addEditRecord(m.record, k.interval, keyClass == KeyClass::text ? textKeyFlag : 0, inserted, edit.removed);
    }
}

void finishMeasures(WritingMeasures& into, const SliceTotals& totals, std::span<const PauseTotals> later,
                    EntryEffect& ended) {
    MeasuresState& measures = into.state;
    measures.burstOpen = false;
    if (measures.revising != MeasuresState::Revising::none) {
        endRevision(measures, ended);
    }
    countBatched(measures);
    for (std::size_t p = 0; p < pausePlaceCount; ++p) {
        measures.locations[static_cast<std::size_t>(locationOf(static_cast<PausePlace>(p)))].merge(measures.places[p]);
    }
    if (measures.options.slices > 0) {
        measures.record.marks.push_back({measures.record.spilled + measures.record.used, totals});
        measures.record.laterPauses.insert(measures.record.laterPauses.end(), later.begin(), later.end());
        for (std::size_t t = 0; t < measures.options.thresholds; ++t) {
            measures.record.lost = !countSlices(measures, t) || measures.record.lost;
        }
        if (measures.record.spillFd >= 0) {
            closeTemporaryFile(measures.record.spillFd);
            measures.record.spillFd = -1;
        }
        measures.record.bytes = {};
        measures.record.marks = {};
        measures.record.laterPauses = {};
    }
}

namespace {

// The sample standard deviation of the pauses, from the exact sums of their ticks and squares:
// (n * sum(t^2) - sum(t)^2) / (n * (n - 1)) in whole ticks, so the one rounding is the root's.
// A sum too big for 128 bits, which no log of this world's time reaches, takes the mean's way.
double sampleSdSeconds(const TickHistogram& intervals, std::uint32_t pauseTicksAtLeast, std::uint64_t n,
                       double unitsPerSecond) {
    Wide sum = 0;
    Wide squares = 0;
    bool exact = true;
    intervals.forEach([&](std::uint32_t ticks, std::uint64_t count) {
        if (ticks >= pauseTicksAtLeast) {
            const Wide t = ticks;
            sum += t * count;
            Wide square = 0;
            exact = exact && !__builtin_mul_overflow(t * t, Wide{count}, &square) &&
                    !__builtin_add_overflow(squares, square, &squares);
        }
    });
    Wide scaled = 0;
    if (exact && !__builtin_mul_overflow(squares, Wide{n}, &scaled) && scaled >= sum * sum) {
        const long double variance =
            static_cast<long double>(scaled - sum * sum) / (static_cast<long double>(n) * static_cast<long double>(n - 1));
        return static_cast<double>(std::sqrt(variance) / static_cast<long double>(unitsPerSecond));
    }
    const double mean = static_cast<double>(sum) / unitsPerSecond / static_cast<double>(n);
    double deviations = 0;
    intervals.forEach([&](std::uint32_t ticks, std::uint64_t count) {
        if (ticks >= pauseTicksAtLeast) {
            const double d = static_cast<double>(ticks) / unitsPerSecond - mean;
            deviations += d * d * static_cast<double>(count);
        }
    });
    return std::sqrt(deviations / static_cast<double>(n - 1));
}

} // namespace

PauseStatistics pauseStatistics(const TickHistogram& intervals, std::uint32_t pauseTicksAtLeast, const LogClock& clock) {
    PauseStatistics s;
    s.allIntervals = intervals.count();
    if (s.allIntervals == 0) {
        return s;
    }
    intervals.forEach([&](std::uint32_t ticks, std::uint64_t n) {
        s.allTicks += ticks * n;
        if (ticks < pauseTicksAtLeast) {
            s.intervals += n;
        } else {
            s.pauses += n;
            s.pauseTicks += ticks * n;
            s.longestPauseTicks = ticks;
        }
    });
    s.allMedianTicks = intervals.percentile(50);
    if (s.intervals > 0) {
        s.medianTicks = intervals.atRank((50 * s.intervals + 99) / 100);
    }
    if (s.pauses > 0) {
        s.pauseMedianTicks = intervals.atRank(s.intervals + (50 * s.pauses + 99) / 100);
    }
    if (s.pauses > 1) {
        s.pauseSdSeconds = sampleSdSeconds(intervals, pauseTicksAtLeast, s.pauses, clock.unitsPerSecond);
    }
    return s;
}

std::uint64_t wordsIn(const TextModel& text, const CharacterClasses& classes) {
    // A word starts where a word character follows none: counted without a branch.
    std::array<std::uint8_t, 256> isWord{};
    for (std::size_t c = 0; c < isWord.size(); ++c) {
        isWord[c] = classes[c] == CharacterClass::word ? 1 : 0;
    }
    std::uint64_t words = 0;
    std::uint8_t inWord = 0;
    for (const std::string_view chunk : textChunks(text)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        std::uint64_t starts = 0;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const std::uint8_t word = isWord[bytes[i]];
            starts += static_cast<std::uint64_t>(word > inWord);
            inWord = word;
        }
        words += starts;
    }
    return words;
}

std::uint64_t burstCharacters(const BurstCounts& bursts) {
    return std::accumulate(bursts.characters.begin(), bursts.characters.end(), std::uint64_t{0});
}

} // namespace typvue
