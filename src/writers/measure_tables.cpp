/*
 * Writes one table of a log's measures as CSV while the log is being analysed. startMeasureTable
 * has to come first, since it stores the analysis that the row writers use for times and seconds.
 * addMeasureRows then looks at what each entry brought about and writes a row for a pause, burst
 * or revision that it completed. finishMeasureTable adds the burst or revision that only the end
 * of the log completes, or all the slices together.
 */
#include "writers/measure_tables.h"

#include "clock/clock_text.h"
#include "writers/csv_cells.h"
#include "writers/figure_table.h"
#include "writers/number_text.h"
#include "writers/study_writers.h"

namespace typvue {

namespace {

// Indexed by TableKind, so the order is the enumeration's, and the columns of each must match the
// order in which its row function writes them.
constexpr std::array<std::string_view, 5> headers{
    "entry,kind,tickCount,time,elapsedSeconds,intervalSeconds,keyWord,key,scanCode,asciiValue,class,"
    "character,textLength,comment,location,place,cursor\r\n",
    "pause,entry,time,elapsedSeconds,seconds,location,place\r\n",
    "burst,entry,time,elapsedSeconds,seconds,characters,end\r\n",
    "revision,kind,leadingEdge,entry,time,elapsedSeconds,pauseBeforeSeconds,position,characters,text\r\n",
    "slice,startSeconds,endSeconds,keystrokes,textKeys,removedCharacters,pauses,pauseSeconds,textLength\r\n",
};

// entry, time, elapsedSeconds: where a row's keystroke stands.
void putPlace(const MeasureTable& table, const EntryPlace& place) {
    // Puts commas between its three cells but none around them; the caller writes those.
    OutputBuffer& out = *table.out;
    putCsvCount(out, place.entry);
    put(out, ',');
    std::array<char, timeTextWidth> time{};
    // The whole array is written out afterwards, so the time has to fill all timeTextWidth
    // characters.
    table.analysis->formatTimeOfDay(place.tickCount, time);
    put(out, std::string_view(time.data(), time.size()));
    put(out, ',');
    putCsvNumber(out, table.analysis->seconds(place.elapsedTicks));
}

// In a study every row begins with its log.
void putFile(const MeasureTable& table) {
    if (table.study) {
        put(*table.out, table.fileCell);
        put(*table.out, ',');
    }
    // The threshold's cell comes after the file's and is written as it stands. Each cell brings
    // its own comma, so a table with neither starts directly with its number.
    if (!table.threshold.empty()) {
        put(*table.out, table.threshold);
        put(*table.out, ',');
    }
}

// The effect's interval and location are read without a test, so this may be called only for an
// entry that has both. Numbers start at 1, because the counter is raised before it is written.
void putPause(MeasureTable& table, const Entry& entry, const EntryEffect& effect) {
    OutputBuffer& out = *table.out;
    putFile(table);
    putCsvCount(out, ++table.pauses);
    put(out, ',');
    putPlace(table, {effect.entry, entry.tickCount, effect.elapsedTicks});
    put(out, ',');
    putCsvNumber(out, table.analysis->seconds(*effect.interval));
    put(out, ',');
    put(out, pauseLocationName(*effect.location));
    put(out, ',');
    put(out, pausePlaceName(effect.place));
    put(out, "\r\n");
}

void putBurst(const MeasureTable& table, const ProductionBurst& burst) {
    OutputBuffer& out = *table.out;
    putFile(table);
    putCsvCount(out, burst.number);
    put(out, ',');
    putPlace(table, burst.first);
    put(out, ',');
    putCsvNumber(out, table.analysis->seconds(burst.ticks));
    put(out, ',');
    putCsvCount(out, burst.characters);
    put(out, ',');
    put(out, burstEndName(burst.end));
    put(out, "\r\n");
}

void putRevision(const MeasureTable& table, const Revision& revision) {
    OutputBuffer& out = *table.out;
    putFile(table);
    putCsvCount(out, revision.number);
    // These pieces carry the commas on both sides, so no separate one is put: revision 3 may begin
    // 3,deletion,true, and go on with its place.
    put(out, revision.deletion ? ",deletion," : ",insertion,");
    put(out, revision.leadingEdge ? "true," : "false,");
    putPlace(table, revision.first);
    put(out, ',');
    // Without an interval the cell stays empty, but its comma is still written, so the later
    // columns keep their places.
    if (revision.intervalBefore) {
        putCsvNumber(out, table.analysis->seconds(*revision.intervalBefore));
    }
    put(out, ',');
    putCsvCount(out, revision.position);
    put(out, ',');
    putCsvCount(out, revision.characters);
    put(out, ',');
    putCsvText(out, table.analysis->characters(), revision.text);
    put(out, "\r\n");
}

void putSlices(const MeasureTable& table, const SessionAnalysis& analysis) {
    OutputBuffer& out = *table.out;
    std::uint64_t number = 0;
    for (const TimeSlice& s : analysis.slices()) {
        putFile(table);
        putCsvCount(out, ++number);
        put(out, ',');
        putCsvNumber(out, s.startSeconds);
        put(out, ',');
        putCsvNumber(out, s.endSeconds);
        // The list follows the header's columns from keystrokes to pauses. Pause time stands apart
        // below because it is kept in ticks and must be converted to seconds.
        for (const std::uint64_t count : {s.counts.keystrokes, s.counts.textKeys, s.counts.removedCharacters, s.counts.pauses}) {
            put(out, ',');
            putCsvCount(out, count);
        }
        put(out, ',');
        putCsvNumber(out, analysis.seconds(s.counts.pauseTicks));
        put(out, ',');
        putCsvCount(out, s.textLength);
        put(out, "\r\n");
    }
}

} // namespace

std::optional<TableKind> tableNamed(std::string_view name) {
    for (std::size_t i = 0; i < tableNames.size(); ++i) {
        if (tableNames[i] == name) {
            // The index becomes the kind, so tableNames and TableKind must keep the same order:
            // "revisions" is at 3, as is TableKind::revisions. Names must match exactly.
            return static_cast<TableKind>(i);
        }
    }
    return std::nullopt;
}

std::string_view tableHeader(TableKind kind) {
    return headers[static_cast<std::size_t>(kind)];
}

void startMeasureTable(MeasureTable& table, const SessionAnalysis& analysis) {
    table.analysis = &analysis;
    if (table.study) {
        table.fileCell = csvPathCell(table.file);
    } else if (!table.laterThreshold) {
        // The threshold's heading goes before the table's own, as putFile puts its cell before the
        // row's.
        put(*table.out, table.threshold.empty() ? "" : thresholdColumn);
        put(*table.out, tableHeader(table.kind));
    }
}

void addMeasureRows(MeasureTable& table, const Entry& entry, const EntryEffect& effect) {
    switch (table.kind) {
    case TableKind::pauses:
        if (effect.pause) {
            putPause(table, entry, effect);
        }
        break;
    case TableKind::bursts:
        if (effect.burstEnded != nullptr) {
            putBurst(table, *effect.burstEnded);
        }
        break;
    case TableKind::revisions:
        // One entry can end two revisions; the earlier one is written first.
        if (effect.earlierRevisionEnded != nullptr) {
            putRevision(table, *effect.earlierRevisionEnded);
        }
        if (effect.revisionEnded != nullptr) {
            putRevision(table, *effect.revisionEnded);
        }
        break;
    case TableKind::entries:
    // Slices are written by finishMeasureTable, and entries get no rows from here.
    case TableKind::slices: break;
    }
}

void finishMeasureTable(const MeasureTable& table, const SessionAnalysis& analysis, const AnalysisEnd& end) {
    // A null pointer means that the end completed nothing, and no row is added. Pauses need no
    // step here, since each is written with its entry.
    if (table.kind == TableKind::bursts && end.burstEnded != nullptr) {
        putBurst(table, *end.burstEnded);
    } else if (table.kind == TableKind::revisions && end.revisionEnded != nullptr) {
        putRevision(table, *end.revisionEnded);
    } else if (table.kind == TableKind::slices) {
        putSlices(table, analysis);
    }
}

} // namespace typvue
