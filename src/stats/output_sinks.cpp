/*
 * Turns the analysis of a log into each of the outputs, one sink class for each way of writing. A
 * sink sets in require what the analysis has to keep for it, takes the entries and comments one by
 * one if followsEntries says so, and completes its output in finish. StandardOutputSink's family
 * writes to a buffer shared with the caller and fails when that buffer does; FileSink's family
 * gathers a graph and writes it through a buffer of its own in finish. HeldSink wraps another sink
 * and keeps its output back until finish. The functions at the end choose the class for a setting,
 * and callers see nothing but the OutputSink they return.
 */
#include "stats/output_sinks.h"

#include "platform/pending_file.h"
#include "platform/platform_io.h"
#include "session/process_graph.h"
#include "stats/stats_messages.h"
#include "stats/study_run.h"
#include "writers/html_page.h"
#include "writers/process_text.h"
#include "writers/stats_writers.h"
#include "writers/svg_writer.h"

#include <array>
#include <optional>
#include <string>

namespace typvue {

namespace {

// An output written to standard output's shared buffer once the log is read.
class StandardOutputSink : public OutputSink {
public:
    // The buffer belongs to the caller: it must be there and outlive the sink. Since it is shared,
    // failed() also reports a failure that came while another sink was writing to it.
    explicit StandardOutputSink(const SinkSetting& setting) : out(*setting.out) {}
    [[nodiscard]] bool failed() const final { return out.failed; }

protected:
    OutputBuffer& out;
};

class SummarySink final : public StandardOutputSink {
public:
    explicit SummarySink(const SinkSetting& setting) : StandardOutputSink(setting), later(setting.laterThreshold) {}
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        // A later threshold adds its pauses alone, so the rest of the summary is not repeated.
        if (later) {
            writeSummaryPauses(out, analysis, platformLineEnd);
        } else {
            writeSummary(out, analysis, platformLineEnd);
        }
    }

private:
    bool later;
};

class JsonSink final : public StandardOutputSink {
public:
    explicit JsonSink(const SinkSetting& setting)
        : StandardOutputSink(setting), slices(setting.slices), oneLine(!setting.threshold.empty()) {}
    // Sets what JSON needs and leaves the other options as they are, since one analysis can serve
    // several sinks.
    void require(AnalysisOptions& options) const override {
        options.keepSegments = true;
        options.slices = slices;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeJson(out, analysis, oneLine);
    }

private:
    std::uint32_t slices;
    bool oneLine; // JSON Lines, one a threshold
};

class TextSink final : public StandardOutputSink {
public:
    using StandardOutputSink::StandardOutputSink;
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override { writeTextOnly(out, analysis); }
};

// The per-entry table, written row by row as the log is read.
class EntryTableSink final : public StandardOutputSink {
public:
    explicit EntryTableSink(const SinkSetting& setting)
        : StandardOutputSink(setting),
          table{.out = setting.out,
                .file = setting.file,
                .study = setting.study,
                .threshold = setting.threshold,
                .laterThreshold = setting.laterThreshold} {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    void start(const SessionAnalysis& analysis) override { startCsvTable(table, analysis); }
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        addCsvRow(table, entry, effect);
        // Rows go out while the log is still being read, so false reports a lost output before the
        // log's end.
        return !out.failed;
    }
    // A comment makes a row as any entry does. The class name is needed: the parameter `entry`
    // hides the method, and naming the class also makes the call direct instead of virtual.
    bool comment(const Entry& entry, const EntryEffect& effect) override { return EntryTableSink::entry(entry, effect); }

private:
    CsvTable table;
};

// A table of the writing measures, a row as soon as what it tells of is complete.
class MeasureTableSink final : public StandardOutputSink {
public:
    explicit MeasureTableSink(const SinkSetting& setting)
        : StandardOutputSink(setting),
          table{.out = setting.out,
                .file = setting.file,
                .study = setting.study,
                .threshold = setting.threshold,
                .laterThreshold = setting.laterThreshold,
                .kind = setting.table},
          slices(setting.slices) {}
    void require(AnalysisOptions& options) const override {
        // Just the slices table sets the number of slices, so the other tables do not disturb one
        // set for another output. The revision texts are joined with `||` for the same reason: a
        // sink may ask for them but not take them away from another.
        if (table.kind == TableKind::slices) {
            options.slices = slices;
        }
        options.keepRevisionTexts = options.keepRevisionTexts || table.kind == TableKind::revisions;
    }
    [[nodiscard]] bool followsEntries() const override { return true; }
    void start(const SessionAnalysis& analysis) override { startMeasureTable(table, analysis); }
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        addMeasureRows(table, entry, effect);
        return !out.failed;
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override {
        return MeasureTableSink::entry(entry, effect);
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        // The log's end completes what was still open, so the last rows of a table can come from
        // here.
        finishMeasureTable(table, analysis, end);
    }

private:
    MeasureTable table;
    std::uint32_t slices;
};

class LinearSink final : public StandardOutputSink {
public:
    explicit LinearSink(const SinkSetting& setting) : StandardOutputSink(setting), linear{.out = setting.out} {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    // The analysis is kept by address, so start must come before the first entry, and the analysis
    // must stay in place until the last one.
    void start(const SessionAnalysis& analysis) override { linear.analysis = &analysis; }
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        addLinearEntry(linear, entry, effect);
        return !out.failed;
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override { return LinearSink::entry(entry, effect); }

private:
    LinearText linear;
};

class SnotationSink final : public StandardOutputSink {
public:
    using StandardOutputSink::StandardOutputSink;
    [[nodiscard]] bool followsEntries() const override { return true; }
    // Nothing is written before finish, so there is no failure to report here and the result is
    // true.
    bool entry(const Entry& /*entry*/, const EntryEffect& effect) override {
        addToSnotation(*notation, effect, effect.cursor);
        return true;
    }
    // Text placed without keys is in the notation too; a comment is not.
    bool comment(const Entry& /*entry*/, const EntryEffect& effect) override {
        addToSnotation(*notation, effect, effect.cursor);
        return true;
    }
    // Through a buffer made here, the only output on standard output: the compiler then knows
    // the bytes it puts are not the notation's, and does not read the notation afresh after
    // each (4 million instructions less for a million entries).
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        auto local = std::make_unique<OutputBuffer>();
        local->fd = out.fd;
        // Both buffers write to the same descriptor. What waits in the shared one has to go out
        // first, or it would follow the notation instead of preceding it.
        flush(out);
        settleSnotation(*notation);
        writeSnotation(*local, analysis.characters(), *notation);
        flush(*local);
        // failed() looks at the shared buffer, and the local one is gone after this line, so its
        // failure is carried over; the `||` keeps an earlier one.
        out.failed = out.failed || local->failed;
    }

private:
    std::unique_ptr<SNotation> notation = std::make_unique<SNotation>();
};

// The graph or the page, written to its file once the log is read, or to standard output
// for "-". A file is replaced only once the whole output is in it.
class FileSink : public OutputSink {
public:
    explicit FileSink(const SinkSetting& setting)
        : logName(setting.file), path(setting.path), outFd(setting.outFd), errFd(setting.errFd),
          messages(setting.messages) {}
    [[nodiscard]] bool followsEntries() const override { return true; }
    // Entries and comments both go into the graph, and the output is not opened until finish, so a
    // path that cannot be written shows up after the log is read.
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        addToGraph(graph, entry, effect);
        return true;
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override {
        addToGraph(graph, entry, effect);
        return true;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override;
    [[nodiscard]] bool failed() const final { return writeFailed; }

protected:
    virtual void write(OutputBuffer& out, const SessionAnalysis& analysis, const AnalysisEnd& end) = 0;
    ProcessGraph graph;
    std::string logName; // the log, which names the output

private:
    // With a `messages` string the text is collected for the caller to show; without one it goes
    // straight to the error descriptor.
    void tell(const std::string& text) const {
        if (messages != nullptr) {
            messages->append(text);
        } else {
            say(errFd, text);
        }
    }
    std::string path;
    int outFd;
    int errFd;
    std::string* messages;
    bool writeFailed = false;
};

// Completes the graph, then writes to a pending file or to standard output, and reports at most
// one failure. The graph is completed before write, which draws from it.
void FileSink::finish(const SessionAnalysis& analysis, const AnalysisEnd& end) {
    finishGraph(graph);
    if (path.empty()) {
        return; // a study's log whose page was refused
    }
    const bool toOutput = path == "-";
    // A file is replaced only once the whole output is in it; until then it is a pending file,
    // which goes however the run ends.
    std::optional<PendingFile> file;
    if (!toOutput) {
        file.emplace(path.c_str());
        if (file->fd() < 0) {
            tell(messageText(Message::cannotWriteFile, {quotedName(path), errorText(file->error())}));
            // Returning here skips write, so no time goes into an output that has nowhere to go.
            writeFailed = true;
            return;
        }
    }
    auto out = std::make_unique<OutputBuffer>();
    out->fd = toOutput ? outFd : file->fd();
    write(*out, analysis, end);
    // The flush comes before `failed` is read, as the last bytes may still be in the buffer and
    // fail on their way out.
    flush(*out);
    bool lost = out->failed;
    // The file is committed only when every byte was written; after a lost write `error` stays 0
    // and the old file is not replaced.
    const int error = lost || toOutput ? 0 : file->commit();
    lost = lost || error != 0;
    if (lost) {
        // Three cases: standard output was lost; the commit failed and has an error to name; or a
        // write to the file failed, for which there is no error number here.
        tell(toOutput     ? messageText(Message::cannotWriteOutput)
                    : error != 0 ? messageText(Message::cannotWriteFile, {quotedName(path), errorText(error)})
                                 : messageText(Message::cannotWriteFileAtAll, {quotedName(path)}));
    }
    writeFailed = lost;
}

class GraphSink final : public FileSink {
public:
    using FileSink::FileSink;

private:
    void write(OutputBuffer& out, const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeProcessGraph(out, analysis, graph, logName);
    }
};

// Adds to the graph a record for the page's replay and, in a study, fills the log's row of the
// index. For a study and for one log the class is the same: a null `indexRow` means no row is
// wanted.
class PageSink final : public FileSink {
public:
    explicit PageSink(const SinkSetting& setting)
        : FileSink(setting), page(setting.page), indexRow(setting.indexRow), logInput(setting.input) {}
    // The page's replay undoes removals, so it needs the characters they took; its list of
    // revisions shows their texts.
    void require(AnalysisOptions& options) const override {
        options.keepRemovedCharacters = true;
        options.keepRevisionTexts = true;
    }
    // Most keystrokes of a vast log only move the graph's latest column: that path makes no
    // call, so it keeps no frame.
    bool entry(const Entry& entry, const EntryEffect& effect) override {
        // Both must agree: the graph can take the entry inline and the page has nothing to record
        // of it. If either refuses, recordEntry brings graph and record up to date together.
        if (takesInline(graph, effect) && pageLetsBy(record, effect)) [[likely]] {
            addInline(graph, effect);
            return true;
        }
        return recordEntry(entry, effect);
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override { return recordEntry(entry, effect); }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        // The page and a study's row show the same figures: worked out once for both.
        const SessionFigures figures = sessionFigures(analysis);
        const FigureInput input{analysis, figures};
        // FileSink::finish calls write, whose parameters have no room for the figures, so they
        // pass through this member. They are locals of this method, and the pointer is cleared as
        // soon as the page is written so that it does not outlive them.
        shown = &input;
        FileSink::finish(analysis, end);
        shown = nullptr;
        // The row is made after the page, when failed() is known: a page that could not be written
        // leaves its name empty in the row. A log whose page was refused still gets a row, as
        // FileSink::finish returns early without skipping this.
        if (indexRow != nullptr) {
            *indexRow = studyIndexRow(input, {.file = logName, .readError = logInput != nullptr && inputFailed(*logInput)},
                                      failed() ? std::string_view{} : page);
        }
    }

private:
    // Kept out of line so that its calls do not give entry a frame.
    [[gnu::noinline]] bool recordEntry(const Entry& entry, const EntryEffect& effect) {
        addToGraph(graph, entry, effect);
        addToPage(record, entry, effect, effect.cursor);
        return true;
    }
    void write(OutputBuffer& out, const SessionAnalysis& /*analysis*/, const AnalysisEnd& end) override {
        // The record is completed before it is written. `shown` is set during finish alone, so
        // write must not be called from elsewhere.
        finishPage(record, end);
        writeHtmlPage(out, *shown, graph, record, logName);
    }
    PageRecord record;
    const FigureInput* shown = nullptr; // while finish writes the page
    // A view, not a copy: the text it shows must last until finish has made the row.
    std::string_view page;
    StudyIndexRow* indexRow;
    const LogInput* logInput;
};

// One log of a study: its line, row or summary row, once it is read.
class StudyLogSink : public StandardOutputSink {
public:
    // The setting needs an input here, where PageSink accepts null. The names are kept as views
    // and the input by reference, so all three must outlive the sink.
    explicit StudyLogSink(const SinkSetting& setting)
        : StandardOutputSink(setting), file(setting.file), threshold(setting.threshold), input(*setting.input) {}

protected:
    // Asks for the reading's result at the time of the call, so it is used in finish, when the
    // reading is over.
    [[nodiscard]] StudyLog named() const {
        return {.file = file, .readError = inputFailed(input), .threshold = threshold};
    }

private:
    std::string_view file;
    std::string_view threshold;
    const LogInput& input;
};

class JsonLineSink final : public StudyLogSink {
public:
    explicit JsonLineSink(const SinkSetting& setting) : StudyLogSink(setting), slices(setting.slices) {}
    void require(AnalysisOptions& options) const override {
        options.keepSegments = true;
        options.slices = slices;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeJsonLine(out, analysis, named());
    }

private:
    std::uint32_t slices;
};

class SessionsSink final : public StudyLogSink {
public:
    using StudyLogSink::StudyLogSink;
    // Writes the row alone; the header above the rows comes once for the study, from the output's
    // `begin` function.
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        writeSessionsRow(out, analysis, named());
    }
};

class StudySummarySink final : public StudyLogSink {
public:
    // Writes nothing to the buffer: finish fills the caller's row, which must exist and outlive
    // the sink. The study's `end` function prints the rows together after its logs.
    explicit StudySummarySink(const SinkSetting& setting) : StudyLogSink(setting), row(*setting.summaryRow) {}
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        row = studySummaryRow(analysis, named());
    }

private:
    StudySummaryRow& row;
};

// A later threshold's output, held until it finishes: in a temporary file, so that a table of
// a long log costs no memory, or in memory when no such file can be had.
class HeldSink final : public OutputSink {
public:
    // The inner sink gets a copy of the setting that names the held buffer, so it writes as usual
    // without knowing that its output is kept back. The held buffer is given its file or its
    // string before the inner sink is made, since a sink binds to its buffer on construction.
    HeldSink(MakeSink make, const SinkSetting& setting) : out(*setting.out), spill(openTemporaryFile()) {
        if (spill >= 0) {
            held->fd = spill;
        } else {
            held->memory = &bytes;
        }
        SinkSetting to = setting;
        to.out = held.get();
        inner = make(to);
    }
    // Closes the temporary file when finish did not run to its end; finish sets `spill` to -1
    // after closing, so it is not closed twice.
    ~HeldSink() override {
        if (spill >= 0) {
            closeTemporaryFile(spill);
        }
    }
    // A copy would close the same file twice, and a moved sink would leave the held buffer
    // pointing at the old object's `bytes`.
    HeldSink(const HeldSink&) = delete;
    HeldSink& operator=(const HeldSink&) = delete;
    HeldSink(HeldSink&&) = delete;
    HeldSink& operator=(HeldSink&&) = delete;

    void require(AnalysisOptions& options) const override { inner->require(options); }
    [[nodiscard]] bool followsEntries() const override { return inner->followsEntries(); }
    void start(const SessionAnalysis& analysis) override { inner->start(analysis); }
    bool entry(const Entry& entry, const EntryEffect& effect) override { return inner->entry(entry, effect); }
    bool comment(const Entry& entry, const EntryEffect& effect) override { return inner->comment(entry, effect); }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& end) override {
        inner->finish(analysis, end);
        // The inner sink may write its last rows in finish, so the flush that empties the held
        // buffer follows it.
        flush(*held);
        if (spill < 0) {
            put(out, bytes);
            bytes = std::string();
            return;
        }
        // If the held output was already lost, the file is not rewound and the loop does not
        // start, so a table with a gap is not copied out.
        lost = held->failed || !rewindFile(spill);
        while (!lost) {
            const ReadResult read = readFully(spill, block.data(), block.size());
            lost = read.failed;
            // What was read before a failure is still passed on. A short block ends the copy:
            // 70000 bytes come as 65536 and 4464. A file of exactly 65536 takes a second read, of
            // 0 bytes.
            put(out, std::string_view(block.data(), read.got));
            if (read.got < block.size()) {
                break;
            }
        }
        closeTemporaryFile(spill);
        spill = -1;
    }
    // A loss can come from the inner sink, from the real output or from the temporary file; any
    // one of them counts.
    [[nodiscard]] bool failed() const override { return inner->failed() || out.failed || lost; }

private:
    OutputBuffer& out;
    int spill = -1;
    bool lost = false; // the held output could not be written or read back
    std::unique_ptr<OutputBuffer> held = std::make_unique<OutputBuffer>();
    std::string bytes;
    std::array<char, 65536> block{};
    // Declared last so that it is destroyed first, while the held buffer it refers to still
    // exists.
    std::unique_ptr<OutputSink> inner;
};

} // namespace

// Takes the maker of the sink to hold, so any output can be held without a class of its own.
std::unique_ptr<OutputSink> makeHeldSink(MakeSink make, const SinkSetting& setting) {
    return std::make_unique<HeldSink>(make, setting);
}

std::unique_ptr<OutputSink> makeSummarySink(const SinkSetting& setting) {
    return std::make_unique<SummarySink>(setting);
}
std::unique_ptr<OutputSink> makeJsonSink(const SinkSetting& setting) { return std::make_unique<JsonSink>(setting); }
std::unique_ptr<OutputSink> makeTableSink(const SinkSetting& setting) {
    // The entry table has a writer of its own; the other kinds share MeasureTableSink, which tells
    // them apart by `kind`.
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
// Makes the same sink as for one log: the path, the index row and the message string in the
// setting make the difference. The registry lists it separately because it needs a maker for each
// mode.
std::unique_ptr<OutputSink> makeStudyPageSink(const SinkSetting& setting) { return std::make_unique<PageSink>(setting); }

std::unique_ptr<OutputSink> makeStudySummarySink(const SinkSetting& setting) {
    return std::make_unique<StudySummarySink>(setting);
}
std::unique_ptr<OutputSink> makeJsonLineSink(const SinkSetting& setting) {
    return std::make_unique<JsonLineSink>(setting);
}
// The same sinks serve a study: the `study` and `file` fields of the setting reach the table's
// writer, which tells the logs apart by them.
std::unique_ptr<OutputSink> makeStudyTableSink(const SinkSetting& setting) { return makeTableSink(setting); }
std::unique_ptr<OutputSink> makeSessionsSink(const SinkSetting& setting) {
    return std::make_unique<SessionsSink>(setting);
}

} // namespace typvue
