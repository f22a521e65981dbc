#include "stats/stats_pipeline.h"

namespace typvue {

AnalysisOptions analysisOptionsFor(const OutputsAsked& asked) {
    const bool sliced = asked.json || asked.table == TableKind::slices;
    return {.pauseThresholdSeconds = asked.pauseSeconds,
            .keepSegments = asked.json,
            .slices = sliced ? asked.slices : 0,
            .keepRevisionTexts = asked.table == TableKind::revisions,
            .untilEntry = asked.untilEntry};
}

PipelineRun runPipeline(LogReader& reader, const AnalysisOptions& options,
                        const PipelineConsumers& consumers, SessionAnalysis& analysis) {
    PipelineRun run;
    LogHeader header;
    readHeader(reader, header);
    AnalysisOptions wanted = options;
    // The page's replay undoes removals, so it needs the characters they took.
    wanted.keepRemovedCharacters = options.keepRemovedCharacters || consumers.page != nullptr;
    if (startAnalysis(analysis, header, wanted) != AnalysisStart::started) {
        return run;
    }
    run.started = true;
    if (consumers.table != nullptr) {
        startCsvTable(*consumers.table);
    }
    if (consumers.measureTable != nullptr) {
        startMeasureTable(*consumers.measureTable);
    }
    // A table's output that fails ends the reading: nothing after it could be written.
    const OutputBuffer* tableOut = consumers.table != nullptr          ? consumers.table->out
                                   : consumers.measureTable != nullptr ? consumers.measureTable->out
                                   : consumers.linear != nullptr       ? consumers.linear->out
                                                                       : nullptr;
    // Asked once, not per entry: the summary and the JSON follow no entry.
    const bool followed = tableOut != nullptr || consumers.graph != nullptr || consumers.snotation != nullptr ||
                          consumers.page != nullptr;
    LogEntry entry;
    EntryEffect effect;
    std::uint64_t entries = 0;
    while (!(tableOut != nullptr && tableOut->failed) && entries < options.untilEntry &&
           readEntry(reader, entry) > 0) {
        ++entries;
        analyzeEntry(analysis, entry, effect);
        if (!followed) {
            continue;
        }
        if (consumers.graph != nullptr) {
            addToGraph(*consumers.graph, entry, effect);
        }
        if (consumers.table != nullptr) {
            addCsvRow(*consumers.table, entry, effect);
        }
        if (consumers.measureTable != nullptr) {
            addMeasureRows(*consumers.measureTable, entry, effect);
        }
        if (consumers.linear != nullptr) {
            addLinearEntry(*consumers.linear, entry, effect);
        }
        if (consumers.snotation != nullptr) {
            addToSnotation(*consumers.snotation, effect, analysis.text().cursor);
        }
        if (consumers.page != nullptr) {
            addToPage(*consumers.page, entry, effect, analysis.text().cursor);
        }
    }
    run.entries = entries;
    const AnalysisEnd end = finishAnalysis(analysis);
    run.slicesLost = end.slicesLost;
    if (consumers.graph != nullptr) {
        finishGraph(*consumers.graph);
    }
    if (consumers.page != nullptr) {
        finishPage(*consumers.page, end);
    }
    if (consumers.measureTable != nullptr) {
        finishMeasureTable(*consumers.measureTable, analysis, end);
    }
    run.outputFailed = tableOut != nullptr && tableOut->failed;
    return run;
}

} // namespace typvue
