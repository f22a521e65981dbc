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
    LogEntry entry;
    EntryEffect effect;
    const OutputBuffer* tableOut = consumers.table != nullptr ? consumers.table->out : nullptr;
    while (!(tableOut != nullptr && tableOut->failed) && readEntry(reader, entry) > 0) {
        ++run.entries;
        analyzeEntry(analysis, entry, effect);
        if (consumers.graph != nullptr) {
            addToGraph(*consumers.graph, entry, effect);
        }
        if (consumers.table != nullptr) {
            addCsvRow(*consumers.table, entry, effect);
        }
    }
    (void)finishAnalysis(analysis);
    if (consumers.graph != nullptr) {
        finishGraph(*consumers.graph);
    }
    run.outputFailed = tableOut != nullptr && tableOut->failed;
    return run;
}

} // namespace typvue
