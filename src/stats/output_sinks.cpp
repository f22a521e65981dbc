#include "stats/output_sinks.h"

#include "platform/platform_io.h"
#include "session/process_graph.h"
#include "stats/stats_messages.h"
#include "stats/study_run.h"
#include "writers/html_page.h"
#include "writers/process_text.h"
#include "writers/stats_writers.h"
#include "writers/svg_writer.h"

#include <string>

namespace typvue {

namespace {

// The output file being written, if any, for a run that has to end at once.
OutputFile* pendingOutput = nullptr;

// An output written to standard output's shared buffer once the log is read.
class StandardOutputSink : public OutputSink {
public:
    explicit StandardOutputSink(const SinkSetting& setting) : out_(*setting.out) {}
    [[nodiscard]] bool failed() const final { return out_.failed; }

protected:
    OutputBuffer& out_;
};

class SummarySink final : public StandardOutputSink {
public:
    using StandardOutputSink::StandardOutputSink;
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeSummary(out_, analysis, platformLineEnd);
    }
};

class JsonSink final : public StandardOutputSink {
public:
    explicit JsonSink(const SinkSetting& setting) : StandardOutputSink(setting), slices_(setting.slices) {}
    void require(AnalysisOptions& options) const override {
        options.keepSegments = true;
        options.slices = slices_;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override { writeJson(out_, analysis); }

private:
    std::uint32_t slices_;
};

class TextSink final : public StandardOutputSink {
public:
    using StandardOutputSink::StandardOutputSink;
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override { writeTextOnly(out_, analysis); }
};

// The per-entry table, written row by row as the log is read.
class EntryTableSink final : public StandardOutputSink {
public:
    explicit EntryTableSink(const SinkSetting& setting)
        : StandardOutputSink(setting),
          table_{.out = setting.out, .file = setting.file, .study = setting.study} {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    void start(const SessionAnalysis& /*analysis*/) override { startCsvTable(table_); }
    bool entry(const LogEntry& entry, const EntryEffect& effect) override {
        addCsvRow(table_, entry, effect);
        return !out_.failed;
    }
    bool comment(const LogEntry& entry, const EntryEffect& effect) override { return EntryTableSink::entry(entry, effect); }

private:
    CsvTable table_;
};

// A table of the writing measures, a row as soon as what it tells of is complete.
class MeasureTableSink final : public StandardOutputSink {
public:
    explicit MeasureTableSink(const SinkSetting& setting)
        : StandardOutputSink(setting),
          table_{.out = setting.out, .file = setting.file, .study = setting.study, .kind = setting.table},
          slices_(setting.slices) {}
    void require(AnalysisOptions& options) const override {
        if (table_.kind == TableKind::slices) {
            options.slices = slices_;
        }
        options.keepRevisionTexts = options.keepRevisionTexts || table_.kind == TableKind::revisions;
    }
    [[nodiscard]] bool followsEntries() const override { return true; }
    void start(const SessionAnalysis& /*analysis*/) override { startMeasureTable(table_); }
    bool entry(const LogEntry& entry, const EntryEffect& effect) override {
        addMeasureRows(table_, entry, effect);
        return !out_.failed;
    }
    bool comment(const LogEntry& entry, const EntryEffect& effect) override {
        return MeasureTableSink::entry(entry, effect);
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        finishMeasureTable(table_, analysis, end);
    }

private:
    MeasureTable table_;
    std::uint32_t slices_;
};

class LinearSink final : public StandardOutputSink {
public:
    explicit LinearSink(const SinkSetting& setting) : StandardOutputSink(setting), linear_{.out = setting.out} {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    bool entry(const LogEntry& entry, const EntryEffect& effect) override {
        addLinearEntry(linear_, entry, effect);
        return !out_.failed;
    }
    bool comment(const LogEntry& entry, const EntryEffect& effect) override { return LinearSink::entry(entry, effect); }

private:
    LinearText linear_;
};

class SnotationSink final : public StandardOutputSink {
public:
    using StandardOutputSink::StandardOutputSink;
    [[nodiscard]] bool followsEntries() const override { return true; }
    bool entry(const LogEntry& /*entry*/, const EntryEffect& effect) override {
        addToSnotation(*notation_, effect, effect.cursor);
        return true;
    }
    void finish(const SessionAnalysis& /*analysis*/, const AnalysisEnd& /*end*/) override {
        auto local = std::make_unique<OutputBuffer>();
        local->fd = out_.fd;
        flush(out_);
        writeSnotation(*local, *notation_);
        flush(*local);
        out_.failed = out_.failed || local->failed;
    }

private:
    std::unique_ptr<SNotation> notation_ = std::make_unique<SNotation>();
};

// The graph or the page, written to its file once the log is read, or to standard output
// for "-". A file is replaced only once the whole output is in it.
class FileSink : public OutputSink {
public:
    explicit FileSink(const SinkSetting& setting)
        : path_(setting.path), outFd_(setting.outFd), errFd_(setting.errFd) {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    bool entry(const LogEntry& entry, const EntryEffect& effect) override {
        addToGraph(graph_, entry, effect);
        return true;
    }
    bool comment(const LogEntry& entry, const EntryEffect& effect) override {
        addToGraph(graph_, entry, effect);
        return true;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override;
    [[nodiscard]] bool failed() const final { return failed_; }

protected:
    virtual void write(OutputBuffer& out, const SessionAnalysis& analysis, const AnalysisEnd& end) = 0;
    ProcessGraph graph_;

private:
    std::string path_;
    int outFd_;
    int errFd_;
    bool failed_ = false;
};

void FileSink::finish(const SessionAnalysis& analysis, const AnalysisEnd& end) {
    finishGraph(graph_);
    const bool toOutput = path_ == "-";
    OutputFile file;
    if (!toOutput) {
        file = openOutputFile(path_.c_str());
        if (file.fd < 0) {
            say(errFd_, messageText(Message::cannotWriteFile, {quotedName(path_), errorText(file.error)}));
            failed_ = true;
            return;
        }
    }
    pendingOutput = &file; // a run ended by running out of memory leaves no half-written file
    auto out = std::make_unique<OutputBuffer>();
    out->fd = toOutput ? outFd_ : file.fd;
    write(*out, analysis, end);
    flush(*out);
    bool failed = out->failed;
    pendingOutput = nullptr;
    int error = 0;
    if (failed) {
        abandonOutputFile(file);
    } else if (!toOutput) {
        error = commitOutputFile(file);
        failed = error != 0;
    }
    if (failed) {
        say(errFd_, toOutput     ? messageText(Message::cannotWriteOutput)
                    : error != 0 ? messageText(Message::cannotWriteFile, {quotedName(path_), errorText(error)})
                                 : messageText(Message::cannotWriteFileAtAll, {quotedName(path_)}));
    }
    failed_ = failed;
}

class GraphSink final : public FileSink {
public:
    using FileSink::FileSink;

private:
    void write(OutputBuffer& out, const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeProcessGraph(out, analysis, graph_);
    }
};

class PageSink final : public FileSink {
public:
    using FileSink::FileSink;
    // The page's replay undoes removals, so it needs the characters they took.
    void require(AnalysisOptions& options) const override { options.keepRemovedCharacters = true; }
    bool entry(const LogEntry& entry, const EntryEffect& effect) override {
        addToGraph(graph_, entry, effect);
        addToPage(page_, entry, effect, effect.cursor);
        return true;
    }
    bool comment(const LogEntry& entry, const EntryEffect& effect) override { return PageSink::entry(entry, effect); }

private:
    void write(OutputBuffer& out, const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        finishPage(page_, end);
        writeHtmlPage(out, analysis, graph_, page_);
    }
    PageRecord page_;
};

// One log of a study: its line, row or summary row, once it is read.
class StudyLogSink : public StandardOutputSink {
public:
    explicit StudyLogSink(const SinkSetting& setting)
        : StandardOutputSink(setting), file_(setting.file), reader_(*setting.reader) {}

protected:
    [[nodiscard]] StudyLog named() const { return {.file = file_, .readError = reader_.failed}; }

private:
    std::string_view file_;
    const LogReader& reader_;
};

class JsonLineSink final : public StudyLogSink {
public:
    explicit JsonLineSink(const SinkSetting& setting) : StudyLogSink(setting), slices_(setting.slices) {}
    void require(AnalysisOptions& options) const override {
        options.keepSegments = true;
        options.slices = slices_;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeJsonLine(out_, analysis, named());
    }

private:
    std::uint32_t slices_;
};

class SessionsSink final : public StudyLogSink {
public:
    using StudyLogSink::StudyLogSink;
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeSessionsRow(out_, analysis, named());
    }
};

class StudySummarySink final : public StudyLogSink {
public:
    explicit StudySummarySink(const SinkSetting& setting) : StudyLogSink(setting), row_(*setting.summaryRow) {}
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        row_ = studySummaryRow(analysis, named());
    }

private:
    StudySummaryRow& row_;
};

} // namespace

std::unique_ptr<OutputSink> makeSummarySink(const SinkSetting& setting) {
    return std::make_unique<SummarySink>(setting);
}
std::unique_ptr<OutputSink> makeJsonSink(const SinkSetting& setting) { return std::make_unique<JsonSink>(setting); }
std::unique_ptr<OutputSink> makeTableSink(const SinkSetting& setting) {
    if (setting.table == TableKind::entries) {
        return std::make_unique<EntryTableSink>(setting);
    }
    return std::make_unique<MeasureTableSink>(setting);
}
std::unique_ptr<OutputSink> makeTextSink(const SinkSetting& setting) { return std::make_unique<TextSink>(setting); }
std::unique_ptr<OutputSink> makeLinearSink(const SinkSetting& setting) {
    return std::make_unique<LinearSink>(setting);
}
std::unique_ptr<OutputSink> makeSnotationSink(const SinkSetting& setting) {
    return std::make_unique<SnotationSink>(setting);
}
std::unique_ptr<OutputSink> makeGraphSink(const SinkSetting& setting) { return std::make_unique<GraphSink>(setting); }
std::unique_ptr<OutputSink> makePageSink(const SinkSetting& setting) { return std::make_unique<PageSink>(setting); }

std::unique_ptr<OutputSink> makeStudySummarySink(const SinkSetting& setting) {
    return std::make_unique<StudySummarySink>(setting);
}
std::unique_ptr<OutputSink> makeJsonLineSink(const SinkSetting& setting) {
    return std::make_unique<JsonLineSink>(setting);
}
std::unique_ptr<OutputSink> makeStudyTableSink(const SinkSetting& setting) { return makeTableSink(setting); }
std::unique_ptr<OutputSink> makeSessionsSink(const SinkSetting& setting) {
    return std::make_unique<SessionsSink>(setting);
}

void abandonPendingOutput() {
    if (pendingOutput != nullptr) {
        abandonOutputFile(*pendingOutput);
        pendingOutput = nullptr;
    }
}

} // namespace typvue
