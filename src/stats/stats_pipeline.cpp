#include "stats/stats_pipeline.h"

namespace typvue {

PipelineRun runPipeline(LogReader& reader, const AnalysisOptions& options,
                        const PipelineConsumers& consumers, SessionAnalysis& analysis) {
    PipelineRun run;
    LogHeader header;
    readHeader(reader, header);
    if (startAnalysis(analysis, header, options) != AnalysisStart::started) {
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
    const bool followed = tableOut != nullptr || consumers.graph != nullptr || consumers.snotation != nullptr;
    LogEntry entry;
    EntryEffect effect;
    std::uint64_t entries = 0;
    while (!(tableOut != nullptr && tableOut->failed) && readEntry(reader, entry) > 0) {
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
    }
    run.entries = entries;
    const AnalysisEnd end = finishAnalysis(analysis);
    run.slicesLost = end.slicesLost;
    if (consumers.graph != nullptr) {
        finishGraph(*consumers.graph);
    }
    if (consumers.measureTable != nullptr) {
        finishMeasureTable(*consumers.measureTable, analysis, end);
    }
    run.outputFailed = tableOut != nullptr && tableOut->failed;
    return run;
}

} // namespace typvue
