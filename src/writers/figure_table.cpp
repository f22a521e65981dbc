/*
 * Holds a log's statistics as one table, each row joining names, a unit, places in the outputs and
 * a function that reads the value from a FigureInput. On first use tables() expands the constexpr
 * rows: single ones go in as they are, while key classes, pause locations, pause places and burst
 * ends give figures for each member, whose index reaches the function as `item`. Pointers into
 * that list, sorted by column or page position, serve sessionsFigures and pageFigures, and
 * figureAt searches it by path. A value is computed only when a figure's function is called.
 */
#include "writers/figure_table.h"

#include "clock/clock_text.h"
#include "keys/key_names.h"
#include "run/version.h"

#include <algorithm>
#include <array>
#include <vector>

namespace typvue {

namespace {

using Kind = FigureValue::Kind;

FigureValue count(std::uint64_t value) {
    return {.kind = Kind::count, .count = value};
}
FigureValue number(double value) {
    return {.kind = Kind::number, .number = value};
}
FigureValue number(const std::optional<double>& value) {
    // An absent value becomes a default FigureValue, so it stays apart from a measured 0.
    // Dereferencing picks the overload for a plain double, so this does not call itself.
    return value ? number(*value) : FigureValue{};
}
// A mean, none of nothing.
FigureValue mean(double sum, std::uint64_t of) {
    // The test for zero comes first because 0.0 / 0 would give NaN, which would then pass for a
    // number in the output. A sum of 6.0 over 4 gives 1.5.
    return of == 0 ? FigureValue{} : number(sum / static_cast<double>(of));
}

// A reading of the log's clock, and its time of day as every output shows it.
FigureValue timeOf(const FigureInput& in, std::uint32_t units) {
    // Carries both forms of the reading: the raw ticks for a caller that computes, the text for
    // one that prints.
    return {.kind = Kind::time, .ticks = units, .text = in.analysis.timeOfDay(units)};
}

FigureValue textOf(std::string_view value) {
    return {.kind = Kind::text, .text = std::string(value)};
}

// A row of the table as written below, before a family's rows are made one a member.
struct Row {
    // Within a family, such as the pause locations, this is only the last part of the path;
    // tables() puts the family's and the member's names before it.
    std::string_view path;
    // Empty keeps the figure out of --sessions. This text decides that, not columnAt.
    std::string_view column;
    std::string_view label;
    std::string_view unit;
    // Sets only the order among the --sessions columns, so gaps in the numbers do no harm. Rows
    // without a column have 0 here.
    std::uint32_t columnAt;
    PageTable page;
    // The order within its page, counted separately for each PageTable. In locationRows it is the
    // place within one location's group of ten.
    std::uint32_t pageAt;
    // A plain function pointer, so the lambdas in the rows can capture nothing. Whatever tells one
    // member of a family from another has to arrive through `item`; single figures ignore it.
    FigureValue (*value)(const FigureInput& input, std::size_t item);
    bool followsDocumentOnly = false;
};

// These short names keep the rows below readable. `figures` here is a page, not the list of the
// same name in Tables.
constexpr PageTable noPage = PageTable::none;
constexpr PageTable figures = PageTable::figures;
constexpr PageTable revisions = PageTable::revisions;

const SessionAnalysis& an(const FigureInput& in) {
    return in.analysis;
}
const SessionFigures& fi(const FigureInput& in) {
    return in.figures;
}

// The figures up to the key classes.
constexpr std::array logRows{
    Row{"version", "version", "Program version", "", 66, noPage, 0,
        [](const FigureInput&, std::size_t) { return FigureValue{.kind = Kind::text, .text = TYPVUE_VERSION}; }},
    Row{"log.creator", "creator", "Creator", "", 1, noPage, 0,
        [](const FigureInput& in, std::size_t) { return FigureValue{.kind = Kind::text, .text = utf8Of(an(in).characters(), an(in).creator())}; }},
    Row{"log.date", "date", "Log date", "", 2, noPage, 0,
        [](const FigureInput& in, std::size_t) {
            const EntryHeader h = an(in).header();
            return FigureValue{.kind = Kind::text, .text = dateText(h.day, h.month, h.year)};
        }},
    Row{"log.start", "start", "Log start", "", 3, noPage, 0,
        [](const FigureInput& in, std::size_t) { return timeOf(in, an(in).header().startTicks); }},
    Row{"log.startedAt", "startedAt", "Log started at", "", 63, noPage, 0,
        [](const FigureInput& in, std::size_t) {
            const EntryHeader h = an(in).header();
            return FigureValue{.kind = Kind::text,
                               .text = isoClockDateTimeText(h.day, h.month, h.year, h.clock, h.dayOffset, h.startTicks)};
        }},
    Row{"log.participant", "", "Participant", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return textOf(utf8Of(an(in).characters(), an(in).participant())); },
        true},
    Row{"log.language", "", "Text language", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return textOf(utf8Of(an(in).characters(), an(in).language())); },
        true},
    Row{"clock.unitsPerSecond", "", "Clock units per second", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return number(an(in).clock().unitsPerSecond); }},
    Row{"clock.resolutionSeconds", "clockResolutionSeconds", "Clock resolution", "s", 65, noPage, 0,
        [](const FigureInput& in, std::size_t) { return number(1.0 / an(in).clock().unitsPerSecond); }},
    Row{"pauseThresholdSeconds", "pauseThresholdSeconds", "Pause threshold", "s", 64, figures, 3,
        [](const FigureInput& in, std::size_t) { return number(an(in).pauseThresholdSeconds()); }},
    Row{"pauseThresholdTicks", "", "Pause threshold", "ticks", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).pauseThresholdTicks()); }},
    Row{"keystrokes", "keystrokes", "Keystrokes", "", 4, figures, 1,
        [](const FigureInput& in, std::size_t) { return count(an(in).keystrokes()); }},
    Row{"comments", "comments", "Comments", "", 5, figures, 2,
        [](const FigureInput& in, std::size_t) { return count(an(in).comments()); }},
    Row{"typingSeconds", "typingSeconds", "Typing time", "s", 6, figures, 4,
        [](const FigureInput& in, std::size_t) { return number(fi(in).typingSeconds); }},
    Row{"activeSeconds", "activeSeconds", "Active time", "s", 7, figures, 5,
        [](const FigureInput& in, std::size_t) { return number(fi(in).activeSeconds); }},
    Row{"keystrokesPerMinute", "keystrokesPerMinute", "Keystrokes per minute", "", 8, figures, 6,
        [](const FigureInput& in, std::size_t) { return number(fi(in).keystrokesPerMinute); }},
    Row{"wpmTyped", "wpmTyped", "Words per minute typed", "", 9, figures, 7,
        [](const FigureInput& in, std::size_t) { return number(fi(in).wpmTyped); }},
    Row{"wpmKept", "wpmKept", "Words per minute kept", "", 10, figures, 8,
        [](const FigureInput& in, std::size_t) { return number(fi(in).wpmKept); }},
    Row{"productProcessRatio", "productProcessRatio", "Product/process ratio", "", 26, figures, 9,
        [](const FigureInput& in, std::size_t) { return number(fi(in).productProcessRatio); }},
    Row{"pauses.count", "pauses", "Pauses", "", 11, figures, 10,
        [](const FigureInput& in, std::size_t) { return count(an(in).pauses()); }},
    Row{"pauses.totalSeconds", "pauseSeconds", "Pause time", "s", 12, figures, 11,
        [](const FigureInput& in, std::size_t) { return number(fi(in).pauseSeconds); }},
    Row{"pauses.longestSeconds", "longestPauseSeconds", "Longest pause", "s", 13, figures, 12,
        [](const FigureInput& in, std::size_t) { return number(fi(in).longestPauseSeconds); }},
    Row{"pauses.longestAt", "", "Longest pause at", "", 0, figures, 13,
        [](const FigureInput& in, std::size_t) {
            // There is no moment to show when no longest pause was found, and the value is then
            // empty. A reading of 0 ticks is still shown, as the test is for presence and not for
            // zero.
            const std::optional<std::uint32_t> at = fi(in).longestPauseAt;
            return at ? timeOf(in, *at) : FigureValue{};
        }},
    Row{"bursts.count", "bursts", "Stretches between pauses", "", 14, figures, 14,
        [](const FigureInput& in, std::size_t) { return count(fi(in).bursts); }},
    Row{"bursts.meanKeystrokes", "", "Mean stretch between pauses", "keystrokes", 0, figures, 15,
        [](const FigureInput& in, std::size_t) { return number(fi(in).meanBurstKeystrokes); }},
    Row{"bursts.longestKeystrokes", "", "Longest stretch between pauses", "keystrokes", 0, figures, 16,
        [](const FigureInput& in, std::size_t) { return count(an(in).longestBurst()); }},
    Row{"intervals.count", "", "Intervals below the threshold", "", 0, figures, 17,
        [](const FigureInput& in, std::size_t) { return count(an(in).intervals()); }},
    Row{"intervals.medianSeconds", "medianIntervalSeconds", "Median interval", "s", 15, figures, 18,
        [](const FigureInput& in, std::size_t) { return number(fi(in).medianIntervalSeconds); }},
    Row{"intervals.p90Seconds", "p90IntervalSeconds", "90th percentile interval", "s", 16, figures, 19,
        [](const FigureInput& in, std::size_t) { return number(fi(in).p90IntervalSeconds); }},
    Row{"intervals.meanSeconds", "", "Mean interval", "s", 0, figures, 20,
        [](const FigureInput& in, std::size_t) { return number(fi(in).meanIntervalSeconds); }},
};

// The key classes, their names for machines being the key table's: keys.text and so on.
struct KeyClassNames {
    KeyClass keyClass;
    std::string_view column;
    std::string_view label;
};
// A class's index here is its `item`, its offset from both constants below and its place in the
// table. Reordering the entries therefore moves columns and page rows, but still counts the right
// keys, since the class is read from the entry and not made from the index.
constexpr std::array<KeyClassNames, keyClassCount> keyClasses{{
    {KeyClass::text, "textKeys", "Text keys"},
    {KeyClass::backspace, "backspaces", "Backspace"},
    {KeyClass::deleteKey, "deletes", "Delete"},
    {KeyClass::navigation, "navigation", "Navigation keys"},
    {KeyClass::other, "other", "Other keys"},
}};
// The five classes take columns 17 to 21, just before keys.unknown at 22. A sixth class would run
// into that number.
constexpr std::uint32_t keyClassColumnsAt = 17;
// On the page they take 21 to 25, between the mean interval at 20 and the unknown keys at 26.
constexpr std::uint32_t keyClassesPageAt = 21;

// After the key classes, up to the pause locations.
constexpr std::array keyRows{
    Row{"keys.unknown", "unknown", "Unknown keys", "", 22, figures, 26,
        [](const FigureInput& in, std::size_t) { return count(an(in).unknownKeystrokes()); }},
    Row{"removedCharacters", "removedCharacters", "Characters removed", "", 23, figures, 27,
        [](const FigureInput& in, std::size_t) { return count(an(in).removedCharacters()); }},
    Row{"unloggedMoves", "", "Cursor moves no key made", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).logger().unloggedMoves); },
        true},
    Row{"lengthMismatches", "", "Lengths or positions the text disagrees with", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).logger().lengthMismatches); },
        true},
    Row{"clockBackwards", "", "Times that ran backwards", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).logger().clockBackwards); },
        true},
    Row{"ignoredEvents", "", "Events ignored", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) {
            // The one figure here with several numbers: the whole range is copied into `counts`,
            // in the order the analysis gives it.
            const auto events = an(in).ignoredEvents();
            return FigureValue{.kind = Kind::counts, .counts = {events.begin(), events.end()}};
        },
        true},
    Row{"pastes", "", "Pastes", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).logger().pastes); },
        true},
    Row{"pastedCharacters", "", "Characters pasted", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).logger().pastedCharacters); },
        true},
    // Characters beyond the bytes a log's text can hold, shown as U+FFFD; only a log of Unicode
    // texts has any.
    Row{"unmappedCharacters", "", "Characters shown as U+FFFD", "", 0, noPage, 0,
        [](const FigureInput& in, std::size_t) { return count(an(in).characters().unmapped); },
        true},
};

// Must stay in PauseLocation's order: pauseLocationName uses the enum's value as an index here,
// and statisticsOf turns an index from here back into the enum. An entry out of order would put
// one location's name on another's figures.
constexpr std::array<PauseLocationNames, pauseLocationCount> locationNames{{
    {PauseLocation::withinWord, "withinWord", "within words", true},
    {PauseLocation::word, "word", "between words", true},
    {PauseLocation::sentence, "sentence", "between sentences", true},
    {PauseLocation::paragraph, "paragraph", "between paragraphs", true},
    {PauseLocation::revision, "revision", "before revisions", true},
    {PauseLocation::navigation, "navigation", "before moves", false},
    {PauseLocation::other, "other", "before other keys", false},
}};

// The places' names, in PausePlace's order, and the --sessions columns of their pauses.
struct PausePlaceRow {
    // Kept apart from the column number so that the names alone can be copied into placeNames.
    PausePlaceNames names;
    std::uint32_t pausesColumnAt; // 0 for none
};
// The order matters as it does for locationNames. withinWord, revision, navigation and other are
// names of locations too, so a column for one of these places would repeat a heading, such as
// pausesWithinWord; they have 0 and so none.
constexpr std::array<PausePlaceRow, pausePlaceCount> placeRows{{
    {{PausePlace::withinWord, "withinWord", "within words"}, 0},
    {{PausePlace::wordEnd, "wordEnd", "at a word's end"}, 57},
    {{PausePlace::wordStart, "wordStart", "at a word's start"}, 58},
    {{PausePlace::betweenWords, "betweenWords", "between other characters"}, 0},
    {{PausePlace::sentenceEnd, "sentenceEnd", "at a sentence's end"}, 54},
    {{PausePlace::sentenceGap, "sentenceGap", "in the gap after a sentence"}, 55},
    {{PausePlace::sentenceStart, "sentenceStart", "at a sentence's start"}, 56},
    {{PausePlace::paragraphEnd, "paragraphEnd", "at a paragraph's end"}, 0},
    {{PausePlace::paragraphStart, "paragraphStart", "at a paragraph's start"}, 0},
    {{PausePlace::revision, "revision", "before revisions"}, 0},
    {{PausePlace::navigation, "navigation", "before moves"}, 0},
    {{PausePlace::other, "other", "before other keys"}, 0},
}};

// Made at compile time from placeRows, so the names are written once. pausePlaceNames returns a
// span, which needs the names side by side in memory, without the column numbers between them.
constexpr std::array<PausePlaceNames, pausePlaceCount> placeNames = [] {
    std::array<PausePlaceNames, pausePlaceCount> names{};
    for (std::size_t i = 0; i < pausePlaceCount; ++i) {
        names[i] = placeRows[i].names;
    }
    return names;
}();

// A location's or a place's intervals at the analysis' threshold. The families' rows give
// their item as the location's index, or as pauseLocationCount and on for the places.
const PauseStatistics& statisticsOf(const FigureInput& in, std::size_t item) {
    // The slot belongs to the input, and is filled on the first request even though the input is
    // const. One FigureInput must therefore not be read by two threads at once. at() throws for an
    // item beyond the slots.
    std::optional<PauseStatistics>& known = in.statistics.at(item);
    if (!known) {
        // Undoes the numbering tables() gives the items. With seven locations, item 2 is the
        // location `sentence`, and item 9 is place 9 - 7 = 2, wordStart.
        const TickHistogram& intervals = item < pauseLocationCount
                                             ? an(in).pauseLocation(static_cast<PauseLocation>(item))
                                             : an(in).pausePlace(static_cast<PausePlace>(item - pauseLocationCount));
        // Done once an item, since the ten rows of locationRows all read the same statistics. The
        // result depends on the threshold, so a filled slot is right only while the analysis keeps
        // the threshold it was filled with.
        known = pauseStatistics(intervals, an(in).pauseThresholdTicks(), an(in).clock());
    }
    // A reference into the input's slot, valid as long as the input is.
    return *known;
}

// For readings in ticks that may be absent, such as the median of no intervals: absent gives an
// empty value, not 0 seconds.
FigureValue secondsOr(const FigureInput& in, const std::optional<std::uint32_t>& ticks) {
    return ticks ? number(an(in).seconds(*ticks)) : FigureValue{};
}

// Each location's figures, pauseLocations.NAME.PATH, and each place's, pausePlaces.NAME.PATH.
// A column's name is its own followed by the location's or place's name: pausesWithinWord.
constexpr std::array locationRows{
    Row{"intervals", "", "intervals", "", 0, PageTable::locations, 1,
        [](const FigureInput& in, std::size_t item) { return count(statisticsOf(in, item).intervals); }},
    Row{"medianSeconds", "", "median interval", "s", 0, PageTable::locations, 2,
        [](const FigureInput& in, std::size_t item) { return secondsOr(in, statisticsOf(in, item).medianTicks); }},
    Row{"pauses", "pauses", "pauses", "", 0, PageTable::locations, 3,
        [](const FigureInput& in, std::size_t item) { return count(statisticsOf(in, item).pauses); }},
    Row{"pauseSeconds", "pauseSeconds", "pause time", "s", 0, PageTable::locations, 4,
        [](const FigureInput& in, std::size_t item) { return number(an(in).seconds(statisticsOf(in, item).pauseTicks)); }},
    Row{"meanPauseSeconds", "meanPauseSeconds", "mean pause", "s", 0, PageTable::locations, 5,
        [](const FigureInput& in, std::size_t item) {
            // Divides the time of the pauses by their number, so intervals below the threshold
            // have no part in it. A location without pauses gets an empty value. The row for all
            // intervals further down uses allTicks and allIntervals instead.
            const PauseStatistics& s = statisticsOf(in, item);
            return mean(an(in).seconds(s.pauseTicks), s.pauses);
        }},
    Row{"pauseMedianSeconds", "", "median pause", "s", 0, PageTable::locations, 6,
        [](const FigureInput& in, std::size_t item) { return secondsOr(in, statisticsOf(in, item).pauseMedianTicks); }},
    Row{"pauseSdSeconds", "", "pause SD", "s", 0, PageTable::locations, 7,
        [](const FigureInput& in, std::size_t item) { return number(statisticsOf(in, item).pauseSdSeconds); }},
    Row{"longestPauseSeconds", "", "longest pause", "s", 0, PageTable::locations, 8,
        [](const FigureInput& in, std::size_t item) { return secondsOr(in, statisticsOf(in, item).longestPauseTicks); }},
    Row{"meanIntervalSeconds", "", "mean of all intervals", "s", 0, PageTable::locations, 9,
        [](const FigureInput& in, std::size_t item) {
            // Both numbers must come from the same set: dividing pauseTicks by allIntervals, say,
            // would give neither mean.
            const PauseStatistics& s = statisticsOf(in, item);
            return mean(an(in).seconds(s.allTicks), s.allIntervals);
        }},
    Row{"medianAllSeconds", "", "median of all intervals", "s", 0, PageTable::locations, 10,
        [](const FigureInput& in, std::size_t item) { return secondsOr(in, statisticsOf(in, item).allMedianTicks); }},
};

// Where a location's columns stand in --sessions: the pauses of the first five where they
// always were, the rest after readError.
std::uint32_t locationColumnAt(std::string_view row, std::size_t location) {
    // The index in locationNames, 0 to 6, which is also the location's value in the enum.
    const auto i = static_cast<std::uint32_t>(location);
    if (row == "pauses") {
        // Locations 0 to 4 take columns 32 to 36, and 5 and 6 take 38 and 39. Number 37 is
        // skipped, and no row of this table uses it.
        return i < 5 ? 32 + i : 38 + (i - 5);
    }
    if (row == "pauseSeconds") {
        // Columns 40 to 46, one a location.
        return 40 + i;
    }
    // Columns 47 to 53 for the mean pauses; the places' columns go on from 54. Any other row gets
    // 0, which tables() turns into an empty column name. The rows are told apart by their path, so
    // renaming one of these three paths in locationRows would drop or move its columns.
    return row == "meanPauseSeconds" ? 47 + i : 0;
}

// What ends a production burst: its name for machines, for people and its column.
struct BurstEndNames {
    // Passed to endedBy to choose the count, so the rows do not depend on where the entry stands.
    BurstEnd end;
    std::string_view name;
    std::string_view label;
    // Empty, with columnAt 0, for an end that --sessions does not show.
    std::string_view column;
    std::uint32_t columnAt;
};
// Must stay in BurstEnd's order, because burstEndName uses the enum's value as an index here. The
// order also sets the rows on the page, from burstEndsPageAt on.
constexpr std::array<BurstEndNames, burstEndCount> burstEnds{{
    {BurstEnd::pause, "pause", "Ended by a pause", "pBursts", 27},
    {BurstEnd::revision, "revision", "Ended by a revision", "rBursts", 28},
    {BurstEnd::other, "other", "Ended by another key", "", 0},
    {BurstEnd::end, "end", "Ended by the log's end", "", 0},
}};

// `ends` and `characters` are parallel arrays indexed by BurstEnd: this gives how many bursts
// ended so, and charactersEndedBy how much they hold.
std::uint64_t endedBy(const FigureInput& in, BurstEnd end) {
    return an(in).productionBursts().ends[static_cast<std::size_t>(end)];
}
// A double, as it is the sum that mean() divides.
double charactersEndedBy(const FigureInput& in, BurstEnd end) {
    return static_cast<double>(an(in).productionBursts().characters[static_cast<std::size_t>(end)]);
}

// The production bursts' count, before their ends.
constexpr Row burstsCountRow{"productionBursts.count", "", "Production bursts", "", 0, revisions, 1,
                             [](const FigureInput& in, std::size_t) { return count(an(in).productionBursts().count); }};
// The four ends take 2 to 5 on the page, between the count at 1 and the mean burst at 6.
constexpr std::uint32_t burstEndsPageAt = 2;

// After the burst ends, to the end.
constexpr std::array lastRows{
    Row{"productionBursts.meanCharacters", "", "Mean burst", "characters", 0, revisions, 6,
        [](const FigureInput& in, std::size_t) {
            // A log without bursts has a count of 0, for which mean() gives an empty value.
            const BurstCounts& b = an(in).productionBursts();
            return mean(static_cast<double>(burstCharacters(b)), b.count);
        }},
    Row{"productionBursts.meanPauseBurstCharacters", "meanPBurstCharacters", "Mean P-burst", "characters", 59, revisions, 7,
        [](const FigureInput& in, std::size_t) {
            // Sum and count are taken for the same end, so the mean covers only the bursts that a
            // pause ended. With 3 such bursts of 60 characters together it is 20, however long the
            // others are.
            return mean(charactersEndedBy(in, BurstEnd::pause), endedBy(in, BurstEnd::pause));
        }},
    Row{"productionBursts.meanRevisionBurstCharacters", "meanRBurstCharacters", "Mean R-burst", "characters", 60, revisions, 8,
        [](const FigureInput& in, std::size_t) {
            // The same for the bursts that a revision ended; without any, the value is empty even
            // when other bursts exist.
            return mean(charactersEndedBy(in, BurstEnd::revision), endedBy(in, BurstEnd::revision));
        }},
    Row{"productionBursts.longestCharacters", "", "Longest burst", "characters", 0, revisions, 9,
        [](const FigureInput& in, std::size_t) { return count(an(in).productionBursts().longestCharacters); }},
    Row{"revisions.deletions", "deletions", "Deletions", "", 29, revisions, 10,
        [](const FigureInput& in, std::size_t) { return count(an(in).revisions().deletions); }},
    Row{"revisions.leadingEdgeDeletions", "leadingEdgeDeletions", "At the leading edge", "", 30, revisions, 11,
        [](const FigureInput& in, std::size_t) { return count(an(in).revisions().leadingEdgeDeletions); }},
    Row{"revisions.insertions", "insertions", "Insertions", "", 31, revisions, 12,
        [](const FigureInput& in, std::size_t) { return count(an(in).revisions().insertions); }},
    Row{"revisions.charactersDeleted", "", "Characters deleted", "", 0, revisions, 13,
        [](const FigureInput& in, std::size_t) { return count(an(in).revisions().charactersDeleted); }},
    Row{"revisions.charactersInserted", "", "Characters inserted", "", 0, revisions, 14,
        [](const FigureInput& in, std::size_t) { return count(an(in).revisions().charactersInserted); }},
    Row{"text.characters", "characters", "Text characters", "", 24, figures, 28,
        [](const FigureInput& in, std::size_t) { return count(fi(in).textCharacters); }},
    Row{"text.lines", "lines", "Text lines", "", 25, figures, 29,
        [](const FigureInput& in, std::size_t) { return count(fi(in).textLines); }},
    Row{"text.wordsTyped", "wordsTyped", "Words typed", "", 61, figures, 30,
        [](const FigureInput& in, std::size_t) { return count(an(in).typedWordCount()); }},
    Row{"text.wordsKept", "wordsKept", "Words kept", "", 62, figures, 31,
        [](const FigureInput& in, std::size_t) { return count(an(in).keptWordCount()); }},
    Row{"text.content", "", "Final text", "", 0, noPage, 0,
        [](const FigureInput&, std::size_t) { return FigureValue{.kind = Kind::finalText}; }},
};

// Joins a member's name to a column's: "pauses" and "withinWord" give pausesWithinWord. It changes
// only a to z and leaves an empty name as it is, independent of the locale.
std::string withUpperFirst(std::string_view name) {
    std::string text(name);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// The list owns the figures, and the other vectors point into it. Copying a Tables would leave the
// copy's pointers in the first one's list.
struct Tables {
    std::vector<Figure> figures;
    std::vector<const Figure*> sessions;
    // Indexed by PageTable's value, so the size must be greater than the largest value used.
    std::array<std::vector<const Figure*>, 4> pages;
    // What figureAt returns for an unknown path. It is kept here so that the reference has
    // something lasting to refer to.
    Figure missing;
};

// The static is built on the first call, and the language makes other threads wait until it is
// complete. After that it is only read, so the workers of a study can share it without a lock.
const Tables& tables() {
    static const Tables t = [] {
        Tables made;
        std::vector<Figure>& all = made.figures;
        // Path and column are passed apart from the row because a family's are put together at run
        // time. Label and unit come from string literals, which outlive the table.
        const auto add = [&all](const Row& row, std::string path, std::string column, std::size_t item) {
            all.push_back({std::move(path), std::move(column), row.label, row.unit, row.columnAt, row.page, row.pageAt,
                           item, row.value, row.followsDocumentOnly});
        };
        // For figures that stand alone: names go in as written, and the item is 0, which their
        // functions ignore.
        const auto addRows = [&add](std::span<const Row> rows) {
            for (const Row& row : rows) {
                add(row, std::string(row.path), std::string(row.column), 0);
            }
        };
        // The order of the steps from here to lastRows is the order in which figureTable() lists
        // the figures. Columns and page rows do not depend on it, as they are sorted by number
        // below.
        addRows(logRows);
        for (std::size_t i = 0; i < keyClasses.size(); ++i) {
            const KeyClassNames& k = keyClasses[i];
            // Path and column stay empty in the row, since add() receives the finished ones. The
            // lambda cannot capture `k`, so it finds the class again through `item`.
            const Row row{"", "", k.label, "", keyClassColumnsAt + static_cast<std::uint32_t>(i), figures,
                          keyClassesPageAt + static_cast<std::uint32_t>(i), [](const FigureInput& in, std::size_t item) {
                              return count(an(in).keystrokesOf(keyClasses[item].keyClass));
                          }};
            add(row, "keys." + std::string(keyClassName(k.keyClass)), std::string(k.column), i);
        }
        addRows(keyRows);
        for (std::size_t i = 0; i < locationNames.size(); ++i) {
            const PauseLocationNames& names = locationNames[i];
            for (const Row& row : locationRows) {
                // A copy, because the same ten rows serve each location and, below, each place,
                // with other positions each time.
                Row placed = row;
                placed.columnAt = locationColumnAt(row.path, i);
                // Gives each location a group of ten numbers: location 2 has 21 to 30, and its
                // pauses, third in the group, get 23. Sorting by them lists the page location by
                // location. The pageAt values in locationRows must stay within 1 to 10, or groups
                // would mix.
                placed.pageAt = static_cast<std::uint32_t>(i * locationRows.size()) + row.pageAt;
                // A column name is made only where there is a number for it, so a figure without a
                // place in --sessions cannot slip in at position 0.
                add(placed, "pauseLocations." + std::string(names.name) + "." + std::string(row.path),
                    placed.columnAt != 0 ? std::string(row.column) + withUpperFirst(names.name) : std::string(), i);
            }
        }
        for (std::size_t i = 0; i < placeRows.size(); ++i) {
            const PausePlaceRow& place = placeRows[i];
            for (const Row& row : locationRows) {
                Row placed = row;
                // Of a place's ten figures only the pauses can have a column, and only where
                // placeRows gives one.
                placed.columnAt = row.path == "pauses" ? place.pausesColumnAt : 0;
                // The page's table of locations has a row for each place after them.
                placed.pageAt = static_cast<std::uint32_t>((pauseLocationCount + i) * locationRows.size()) + row.pageAt;
                // The item goes on after the locations, as statisticsOf expects. For sentenceEnd,
                // i is 4: the item is 11, its pauses are number 11 * 10 + 3 = 113 on the page, and
                // their column is pausesSentenceEnd.
                add(placed, "pausePlaces." + std::string(place.names.name) + "." + std::string(row.path),
                    placed.columnAt != 0 ? std::string(row.column) + withUpperFirst(place.names.name) : std::string(),
                    pauseLocationCount + i);
            }
        }
        // On its own before the ends, so that the list has the total first and then its parts.
        add(burstsCountRow, std::string(burstsCountRow.path), "", 0);
        for (std::size_t i = 0; i < burstEnds.size(); ++i) {
            const BurstEndNames& e = burstEnds[i];
            // Built like a key class's row: the end is found again through `item`, because the
            // function cannot capture `e`.
            const Row row{"", "", e.label, "", e.columnAt, revisions, burstEndsPageAt + static_cast<std::uint32_t>(i),
                          [](const FigureInput& in, std::size_t item) { return count(endedBy(in, burstEnds[item].end)); }};
            add(row, "productionBursts." + std::string(e.name), std::string(e.column), i);
        }
        addRows(lastRows);
        // Has to come after the last add(): push_back may move the figures to new memory, and
        // pointers taken earlier would then dangle.
        for (const Figure& f : all) {
            if (!f.column.empty()) {
                made.sessions.push_back(&f);
            }
            if (f.page != PageTable::none) {
                // Figures on no page are left out above, so each of these lists holds only what
                // its page shows.
                made.pages[static_cast<std::size_t>(f.page)].push_back(&f);
            }
        }
        // Puts the columns in their numbered order whatever their place in the list: version is
        // listed first, but its 66 makes it the last of them. Figures with equal numbers would
        // keep the list's order.
        std::stable_sort(made.sessions.begin(), made.sessions.end(),
                         [](const Figure* x, const Figure* y) { return x->columnAt < y->columnAt; });
        for (std::vector<const Figure*>& page : made.pages) {
            // Page order can differ from both others: the product/process ratio is column 26 but
            // ninth among the page's figures.
            std::stable_sort(page.begin(), page.end(), [](const Figure* x, const Figure* y) { return x->pageAt < y->pageAt; });
        }
        // Its function gives an empty value for any input, so a caller can use it like any other
        // figure.
        made.missing = {"", "", "", "", 0, PageTable::none, 0, 0, [](const FigureInput&, std::size_t) { return FigureValue{}; }};
        // The pointers stay good when `made` is returned: a moved vector hands over its memory,
        // and the figures stay where they are.
        return made;
    }();
    return t;
}

} // namespace

// The span refers to the static table, so a caller may keep it for the rest of the program.
std::span<const Figure> figureTable() {
    return tables().figures;
}

std::span<const Figure* const> sessionsFigures() {
    return tables().sessions;
}

// The value is used as an index without a check, so it must be one of PageTable's own.
std::span<const Figure* const> pageFigures(PageTable table) {
    return tables().pages[static_cast<std::size_t>(table)];
}

// Compares whole paths, case included, such as "pauses.count", going through the list from the
// start. An unknown or misspelt path is no error: it gives the figure without names whose value is
// empty, so a caller who needs to know must look at the path of the result.
const Figure& figureAt(std::string_view path) {
    const Tables& t = tables();
    const auto found = std::find_if(t.figures.begin(), t.figures.end(), [path](const Figure& f) { return f.path == path; });
    return found == t.figures.end() ? t.missing : *found;
}

// "Pause time" with the unit "s" becomes "Pause time (s)"; a label without a unit is returned
// alone.
std::string labelWithUnit(const Figure& figure) {
    return figure.unit.empty() ? std::string(figure.label)
                               : std::string(figure.label) + " (" + std::string(figure.unit) + ")";
}

std::span<const PauseLocationNames> pauseLocationNames() {
    return locationNames;
}

// Relies on the order of locationNames and does not check the value. The name is the one used in
// the paths, not the label for people.
std::string_view pauseLocationName(PauseLocation location) {
    return locationNames[static_cast<std::size_t>(location)].name;
}

std::span<const PausePlaceNames> pausePlaceNames() {
    return placeNames;
}

// As for a location, by the enum's value: PausePlace::wordEnd has index 1 and gives "wordEnd".
std::string_view pausePlaceName(PausePlace place) {
    return placeNames[static_cast<std::size_t>(place)].name;
}

// Gives the name used in the path, "pause" for instance, and not the column's pBursts.
std::string_view burstEndName(BurstEnd end) {
    return burstEnds[static_cast<std::size_t>(end)].name;
}

} // namespace typvue
