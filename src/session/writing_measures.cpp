#include "session/writing_measures.h"

#include "clock/clock_text.h"
#include "platform/platform_io.h"

#include <algorithm>

namespace typvue {

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t';
}

bool isWordCharacter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '\'' || (c >= 0x80 && c <= 0xA5);
}

bool endsSentence(int c) {
    return c == '.' || c == '!' || c == '?';
}

PauseLocation locateCharacter(const CursorContext& context, int c) {
    if (c == '\n' || context.lineBlank) {
        return PauseLocation::paragraph;
    }
    const int p = context.before;
    if (endsSentence(c) || (endsSentence(context.lastNonBlank) && (isBlank(p) || isBlank(c)))) {
        return PauseLocation::sentence;
    }
    if (!isWordCharacter(p) || !isWordCharacter(c)) {
        return PauseLocation::word;
    }
    return PauseLocation::withinWord;
}

// The context after typing `c`, from the one before it.
void typedInto(CursorContext& context, int c) {
    context.before = c;
    if (c == '\n') {
        context.lineBlank = true;
        context.lastNonBlank = -1;
    } else if (!isBlank(c)) {
        context.lineBlank = false;
        context.lastNonBlank = c;
    }
}

// A record byte holds the two flags and a step below 63; a longer step follows the marker 63
// as seven bits a byte, lowest first.
constexpr std::uint8_t textKeyFlag = 1;
constexpr std::uint8_t removedFlag = 2;
constexpr unsigned longStep = 63;
constexpr std::size_t recordMemory = std::size_t{1} << 20;

void spill(KeystrokeRecord& record) {
    if (record.failed) {
        return;
    }
    if (record.spillFd < 0) {
        record.spillFd = openTemporaryFile();
        if (record.spillFd < 0) {
            record.failed = true; // held in memory, then
            return;
        }
    }
    if (writeFully(record.spillFd, reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size()) !=
        WriteResult::written) {
        record.failed = true;
        return;
    }
    record.spilled += record.bytes.size();
    record.bytes.clear();
}

void addRecord(KeystrokeRecord& record, std::uint32_t step, std::uint8_t flags) {
    if (step < longStep) {
        record.bytes.push_back(static_cast<std::uint8_t>(step << 2 | flags));
    } else {
        record.bytes.push_back(static_cast<std::uint8_t>(longStep << 2 | flags));
        do {
            const auto low = static_cast<std::uint8_t>(step & 0x7F);
            step >>= 7;
            record.bytes.push_back(static_cast<std::uint8_t>(low | (step != 0 ? 0x80 : 0)));
        } while (step != 0);
    }
    if (record.bytes.size() >= recordMemory) {
        spill(record);
    }
}

__extension__ typedef unsigned __int128 Wide;

// Reads the record back, the file first, and counts each keystroke into its slice.
bool countSlices(WritingMeasures& m, std::uint64_t typingTicks) {
    const std::uint64_t n = m.options.slices;
    std::vector<TimeSlice>& slices = m.slices;
    slices.assign(n, TimeSlice{});
    for (std::uint64_t s = 0; s < n; ++s) {
        slices[s].startSeconds = static_cast<double>(Wide{s} * typingTicks) / (static_cast<double>(n) * ticksPerSecond);
        slices[s].endSeconds = static_cast<double>(Wide{s + 1} * typingTicks) / (static_cast<double>(n) * ticksPerSecond);
    }
    std::uint64_t elapsed = 0;
    std::uint64_t length = 0;
    std::vector<bool> touched(n, false);
    std::uint32_t step = 0;
    unsigned shift = 0;
    bool inStep = false;
    std::uint8_t flags = 0;
    auto count = [&](std::uint32_t d, std::uint8_t f) {
        elapsed += d;
        const std::uint64_t s =
            typingTicks == 0 ? 0 : std::min<std::uint64_t>(n - 1, static_cast<std::uint64_t>(Wide{elapsed} * n / typingTicks));
        TimeSlice& slice = slices[s];
        ++slice.keystrokes;
        if ((f & textKeyFlag) != 0) {
            ++slice.textKeys;
            ++length;
        }
        if ((f & removedFlag) != 0) {
            ++slice.removedCharacters;
            --length;
        }
        if (d >= m.pauseTicksAtLeast) {
            ++slice.pauses;
            slice.pauseTicks += d;
        }
        slice.textLength = length;
        touched[s] = true;
    };
    auto decode = [&](const std::uint8_t* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t b = bytes[i];
            if (inStep) {
                step |= static_cast<std::uint32_t>(b & 0x7F) << shift;
                shift += 7;
                if ((b & 0x80) == 0) {
                    inStep = false;
                    count(step, flags);
                }
                continue;
            }
            flags = b & 3;
            if ((b >> 2) == longStep) {
                inStep = true;
                step = 0;
                shift = 0;
            } else {
                count(b >> 2, flags);
            }
        }
    };
    bool sound = !m.record.failed || m.record.spillFd < 0 || m.record.spilled == 0;
    if (m.record.spillFd >= 0 && m.record.spilled > 0 && sound) {
        std::vector<std::uint8_t> block(std::size_t{1} << 16);
        sound = rewindFile(m.record.spillFd);
        for (std::uint64_t left = m.record.spilled; sound && left > 0;) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            const ReadResult read = readFully(m.record.spillFd, reinterpret_cast<char*>(block.data()), want);
            sound = !read.failed && read.got == want;
            decode(block.data(), want);
            left -= want;
        }
    }
    decode(m.record.bytes.data(), m.record.bytes.size());
    for (std::uint64_t s = 1; s < n; ++s) {
        if (!touched[s]) {
            slices[s].textLength = slices[s - 1].textLength;
        }
    }
    return sound;
}

} // namespace

std::string_view pauseLocationName(PauseLocation location) {
    constexpr std::array<std::string_view, pauseLocationCount> names{
        "withinWord", "word", "sentence", "paragraph", "revision", "navigation", "other"};
    return names[static_cast<std::size_t>(location)];
}

std::string_view burstEndName(BurstEnd end) {
    constexpr std::array<std::string_view, burstEndCount> names{"pause", "revision", "other", "end"};
    return names[static_cast<std::size_t>(end)];
}

void startMeasures(WritingMeasures& m, const MeasureOptions& options, std::uint32_t pauseTicksAtLeast) {
    m.options = options;
    m.pauseTicksAtLeast = pauseTicksAtLeast;
    for (LocationCounts& location : m.locations) {
        location.intervalsPerTick.assign(pauseTicksAtLeast, 0);
    }
}

PauseLocation locateKeystroke(WritingMeasures& m, TextModel& text, KeyClass keyClass, char character) {
    switch (keyClass) {
    case KeyClass::backspace:
    case KeyClass::deleteKey: return PauseLocation::revision;
    case KeyClass::navigation: return PauseLocation::navigation;
    case KeyClass::other: return PauseLocation::other;
    case KeyClass::text: break;
    }
    if (!m.contextKnown) {
        m.context = cursorContext(text);
        m.contextKnown = true;
    }
    return locateCharacter(m.context, static_cast<unsigned char>(character));
}

void measureKeystroke(WritingMeasures& m, const MeasuredKeystroke& k, PauseLocation location,
                      MeasureEvents& events) {
    const bool textKey = k.keyClass == KeyClass::text;
    const bool removal = k.keyClass == KeyClass::backspace || k.keyClass == KeyClass::deleteKey;
    if (k.interval) {
        events.location = location;
        LocationCounts& counts = m.locations[static_cast<std::size_t>(location)];
        if (k.pause) {
            ++counts.pauses;
            counts.pauseTicks += *k.interval;
        } else {
            ++counts.intervals;
            ++counts.intervalsPerTick[*k.interval];
        }
    }
    if (textKey && m.contextKnown) {
        typedInto(m.context, static_cast<unsigned char>(k.character));
    } else if (removal || k.keyClass == KeyClass::navigation) {
        m.contextKnown = false;
    }

    // Production bursts: runs of text keys that a pause or any other key ends.
    if (m.burstOpen && (k.pause || !textKey)) {
        m.burst.end = k.pause ? BurstEnd::pause
                      : removal || k.keyClass == KeyClass::navigation ? BurstEnd::revision
                                                                        : BurstEnd::other;
        BurstCounts& b = m.bursts;
        ++b.ends[static_cast<std::size_t>(m.burst.end)];
        b.characters[static_cast<std::size_t>(m.burst.end)] += m.burst.characters;
        m.burstDone = m.burst;
        m.burstOpen = false;
        events.burstEnded = &m.burstDone;
    }
    if (textKey) {
        if (m.burstOpen) {
            m.burst.ticks += *k.interval;
            ++m.burst.characters;
        } else {
            m.burstOpen = true;
            m.burst = {.number = ++m.bursts.count, .first = k.place, .ticks = 0, .characters = 1};
        }
        m.bursts.longestCharacters = std::max(m.bursts.longestCharacters, m.burst.characters);
    }

    // Revisions: a run of removals that took something, or of text keys typed inside the text.
    using Revising = WritingMeasures::Revising;
    const bool continues = (m.revising == Revising::deleting && removal) ||
                           (m.revising == Revising::inserting && textKey);
    if (m.revising != Revising::none && !continues) {
        m.revisionDone = std::move(m.revision);
        m.revision = Revision{};
        m.revising = Revising::none;
        events.revisionEnded = &m.revisionDone;
    }
    const bool keepText = m.options.keepRevisionTexts;
    if (m.revising == Revising::none) {
        const bool deletes = removal && k.removed;
        const bool inserts = textKey && k.cursorBefore < k.lengthBefore;
        if (deletes || inserts) {
            m.revising = deletes ? Revising::deleting : Revising::inserting;
            m.revision.number = ++m.revisionsNumbered;
            m.revision.deletion = deletes;
            m.revision.leadingEdge = deletes && k.cursorBefore == k.lengthBefore;
            m.revision.first = k.place;
            m.revision.intervalBefore = k.interval;
            m.revision.position = k.cursorBefore;
            m.revision.characters = 0;
            m.revision.text.clear();
            ++(deletes ? m.revisions.deletions : m.revisions.insertions);
            m.revisions.leadingEdgeDeletions += m.revision.leadingEdge ? 1u : 0u;
        }
    }
    if (m.revising == Revising::deleting && k.removed) {
        ++m.revision.characters;
        ++m.revisions.charactersDeleted;
        if (keepText) {
            const char c = static_cast<char>(k.removedCharacter);
            if (k.keyClass == KeyClass::backspace) {
                m.revision.text.insert(m.revision.text.begin(), c);
            } else {
                m.revision.text.push_back(c);
            }
        }
    } else if (m.revising == Revising::inserting) {
        ++m.revision.characters;
        ++m.revisions.charactersInserted;
        if (keepText) {
            m.revision.text.push_back(k.character);
        }
    }

    if (m.options.slices > 0) {
        const auto flags = static_cast<std::uint8_t>((textKey ? textKeyFlag : 0) | (k.removed ? removedFlag : 0));
        addRecord(m.record, k.interval.value_or(0), flags);
    }
}

void finishMeasures(WritingMeasures& m, std::uint64_t typingTicks, MeasureEvents& events) {
    if (m.burstOpen) {
        m.burst.end = BurstEnd::end;
        ++m.bursts.ends[static_cast<std::size_t>(BurstEnd::end)];
        m.bursts.characters[static_cast<std::size_t>(BurstEnd::end)] += m.burst.characters;
        m.burstDone = m.burst;
        m.burstOpen = false;
        events.burstEnded = &m.burstDone;
    }
    if (m.revising != WritingMeasures::Revising::none) {
        m.revisionDone = std::move(m.revision);
        m.revision = Revision{};
        m.revising = WritingMeasures::Revising::none;
        events.revisionEnded = &m.revisionDone;
    }
    if (m.options.slices > 0) {
        m.record.failed = !countSlices(m, typingTicks);
        if (m.record.spillFd >= 0) {
            closeTemporaryFile(m.record.spillFd);
            m.record.spillFd = -1;
        }
        m.record.bytes = {};
    }
}

std::optional<std::uint32_t> medianTicks(const LocationCounts& counts) {
    if (counts.intervals == 0) {
        return std::nullopt;
    }
    const std::uint64_t rank = (50 * counts.intervals + 99) / 100;
    std::uint64_t seen = 0;
    for (std::size_t ticks = 0; ticks < counts.intervalsPerTick.size(); ++ticks) {
        seen += counts.intervalsPerTick[ticks];
        if (seen >= rank) {
            return static_cast<std::uint32_t>(ticks);
        }
    }
    return std::nullopt;
}

} // namespace typvue
