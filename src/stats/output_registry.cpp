/*
 * Keeps the outputs and options in two static tables and derives the lookups, the exclusion rule
 * and the help from them. An output's row ties its flag to the function that makes its sink for
 * one log, the one for a study's log, and what a study writes around them; a null function means
 * the output does not exist in that mode. Rows are handed out by reference or pointer into the
 * table, and outputsExclude relies on that by comparing addresses. groupSentence and helpText walk
 * the same rows, so a changed row shows in both.
 */
#include "stats/output_registry.h"

#include "platform/platform_io.h"
#include "writers/measure_tables.h"

#include <algorithm>

namespace typvue {

namespace {

// The header takes its threshold flag from the same setting.threshold that the table sinks hand to
// their rows, so the columns of both agree.
void beginTable(OutputBuffer& out, const SinkSetting& setting) {
    writeStudyTableHeader(out, setting.table, !setting.threshold.empty());
}
void beginSessions(OutputBuffer& out, const SinkSetting& setting) {
    writeSessionsHeader(out, !setting.threshold.empty());
}
void endSummary(OutputBuffer& out, const std::vector<StudySummaryRow>& rows) {
    writeStudySummary(out, rows, platformLineEnd);
}

// --csv is --table entries.
std::unique_ptr<OutputSink> makeEntryTable(const SinkSetting& setting) {
    // The setting is copied to force the table. The copy is gone on return, so a sink must take
    // what it needs from a setting and not keep a reference to the setting itself.
    SinkSetting entries = setting;
    entries.table = TableKind::entries;
    return makeTableSink(entries);
}
std::unique_ptr<OutputSink> makeStudyEntryTable(const SinkSetting& setting) {
    SinkSetting entries = setting;
    entries.table = TableKind::entries;
    return makeStudyTableSink(entries);
}
void beginEntryTable(OutputBuffer& out, const SinkSetting& setting) {
    writeStudyTableHeader(out, TableKind::entries, !setting.threshold.empty());
}

constexpr OutputGroup formats = OutputGroup::formats;
constexpr OutputGroup files = OutputGroup::files;

// The summary has to stay first, as summaryOutput takes the front row; its empty flag keeps it out
// of the help's lists. `takesStudy` must agree with whether the study's maker is null. A null
// first maker, as for --sessions, marks an output of studies alone, which outputsExclude and
// groupSentence look for. The last `true` in some rows is `oneThreshold`.
const std::array rows{
    OutputRow{"", "", "a summary for people", formats, true, false, makeSummarySink, makeStudySummarySink,
              {.end = endSummary, .summarises = true}},
    OutputRow{"--json", "", "one JSON object with every figure", formats, true, false, makeJsonSink,
              makeJsonLineSink, {}},
    OutputRow{"--csv", "", "one CSV row per entry (the table entries)", formats, true, false, makeEntryTable,
              makeStudyEntryTable, {.begin = beginEntryTable}},
    OutputRow{"--table", "NAME", "one CSV table:", formats, true, false, makeTableSink, makeStudyTableSink,
              {.begin = beginTable}},
    OutputRow{"--text", "", "only the text the keystrokes leave, as UTF-8", formats, false, false, makeTextSink,
              nullptr, {}, true},
    OutputRow{"--linear", "", "every entry in log order, the pauses in place, as UTF-8", formats, false, false,
              makeLinearSink, nullptr, {}},
    OutputRow{"--snotation", "", "the text with every revision in place, in S-notation, as UTF-8", formats, false,
              false, makeSnotationSink, nullptr, {}, true},
    OutputRow{"--sessions", "", "one CSV row per log, for a study", formats, true, false, nullptr, makeSessionsSink,
              {.begin = beginSessions}},
    OutputRow{"--svg", "FILE", "the session as a process graph, to FILE (- for standard output)", files, false,
              true, makeGraphSink, nullptr, {}, true},
    OutputRow{"--html", "FILE", "the session as one HTML page with a replay, to FILE (- for standard output); "
              "a study's to a folder", files, true, true, makePageSink, makeStudyPageSink, {}, true},
};

// helpText prints these under their group's heading, in the order they have here. Names are parted
// by a comma without a space, which addLine adds.
const std::array options{
    OptionRow{"--pause", "SECONDS", "pause threshold in seconds, 0.1 to 3600 (default 2); a comma list of up to 8 for several", OptionGroup::analysis},
    OptionRow{"--slices", "N", "number of equal time slices, 1 to 1000 (default 10)", OptionGroup::analysis},
    OptionRow{"--until", "N", "analyse only the log's first N entries, comments counted", OptionGroup::analysis},
    OptionRow{"--format", "FORMAT", "read the logs as typtra or idfx (default: idfx for a .idfx name or XML)",
              OptionGroup::analysis},
    OptionRow{"-j,--jobs", "N", "logs analysed at once, 1 to 1024 (default: the processors available)",
              OptionGroup::study},
    OptionRow{"--no-progress", "", "no progress line on a terminal", OptionGroup::study},
    OptionRow{"-h,--help", "", "this help", OptionGroup::other},
    OptionRow{"--version", "", "the program's version", OptionGroup::other},
};

constexpr std::size_t helpColumn = 20;

void addLine(std::string& help, std::string_view names, std::string_view argument, std::string_view what) {
    std::string left = "  ";
    for (const char c : names) {
        left += c;
        if (c == ',') {
            left += ' ';
        }
    }
    if (!argument.empty()) {
        left.append(" ").append(argument);
    }
    // "--json" makes 8 characters with its indent and gets 12 spaces, so its text starts at column
    // 20. A left side of 20 or more gets one space instead: the two parts stay separate and the
    // unsigned subtraction cannot wrap.
    left.append(left.size() < helpColumn ? helpColumn - left.size() : 1, ' ');
    help.append(left).append(what).append("\n");
}

std::string tableNameList() {
    std::string names;
    for (const std::string_view name : tableNames) {
        names.append(names.empty() ? "" : ", ").append(name);
    }
    return names;
}

// "a, b and c".
std::string listed(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The first word is tested before the last, so a list of one does not begin with " and ".
        // Two words give "a and b", and no words an empty text.
        text.append(i == 0 ? "" : i + 1 == words.size() ? " and " : ", ").append(words[i]);
    }
    return text;
}

// "At most one ..." as a sentence of its own.
std::string capitalised(std::string_view sentence) {
    std::string text(sentence);
    // A sentence that begins with a flag, such as "--svg takes one log", is left as it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text + ".";
}

} // namespace

std::span<const OutputRow> outputRows() { return rows; }

const OutputRow& summaryOutput() { return rows.front(); }

const OutputRow* outputNamed(std::string_view flag) {
    // An empty flag finds the summary, whose flag is empty; an unknown one gives null.
    const auto row = std::find_if(rows.begin(), rows.end(), [flag](const OutputRow& r) { return r.flag == flag; });
    return row == rows.end() ? nullptr : &*row;
}

bool outputsExclude(const OutputRow& a, const OutputRow& b) {
    // Rows are compared by address, so both must be the table's own and not copies. An output
    // given twice does not exclude itself.
    if (&a == &b) {
        return false;
    }
    if (a.group == OutputGroup::formats && b.group == OutputGroup::formats) {
        return true;
    }
    // Both orders are tested, so the arguments can be swapped. --sessions excludes --svg and
    // --html, while --json goes with either, and --svg with --html.
    return (a.group == OutputGroup::files && b.make == nullptr) || (b.group == OutputGroup::files && a.make == nullptr);
}

std::string groupSentence(OutputGroup group) {
    std::vector<std::string_view> flags;
    std::vector<std::string_view> oneLog;
    std::vector<std::string_view> studyToo;
    std::vector<std::string_view> studyOnly;
    for (const OutputRow& row : rows) {
        if (row.group == group && !row.flag.empty()) {
            flags.push_back(row.flag);
            (row.takesStudy ? studyToo : oneLog).push_back(row.flag);
        }
        // Outside the group test on purpose: the file outputs' sentence names --sessions, which is
        // in the other group.
        if (row.make == nullptr) {
            studyOnly.push_back(row.flag);
        }
    }
    std::string sentence = group == OutputGroup::formats ? "at most one of " : "";
    sentence += listed(flags);
    if (group == OutputGroup::formats) {
        return sentence + "; the summary when none is given";
    }
    // Gives "--svg takes one log and --html one log or a study, as a folder of pages; they go with
    // any output but --sessions". The words about pages are fixed, so a new file output that takes
    // studies has to fit them.
    return listed(oneLog) + (oneLog.size() == 1 ? " takes one log and " : " take one log each and ") + listed(studyToo) +
           " one log or a study, as a folder of pages; they go with any output but " + listed(studyOnly);
}

std::span<const OptionRow> optionRows() { return options; }

std::string helpText() {
    std::string help = "Figures of a keystroke log, Typtra or IDFX: what was typed, how fast, where the typist paused and "
                       "revised.\nUsage: typvue-stats [OPTIONS] LOG...\n  LOG...            the logs: files, "
                       "folders of them, - for standard input\n\nOutputs:\n";
    for (const OutputGroup group : {OutputGroup::formats, OutputGroup::files}) {
        help.append("  ").append(capitalised(groupSentence(group))).append("\n");
        for (const OutputRow& row : rows) {
            if (row.group == group && !row.flag.empty()) {
                std::string what(row.help);
                // The argument's name is what selects the table names: the row's help ends in a
                // colon for them to follow.
                if (row.argument == "NAME") {
                    what.append(" ").append(tableNameList());
                }
                // File outputs get no such note, as their group's sentence already tells which
                // take one log.
                if (group == OutputGroup::formats && !row.takesStudy) {
                    what.append(", for one log");
                }
                addLine(help, row.flag, row.argument, what);
            }
        }
    }
    constexpr std::array<std::pair<OptionGroup, std::string_view>, 3> headings{
        {{OptionGroup::analysis, "Analysis:"}, {OptionGroup::study, "Study:"}, {OptionGroup::other, "Other:"}}};
    // The options are walked once for each heading, so the headings set the order and the table
    // need not be sorted by group.
    for (const auto& [group, heading] : headings) {
        help.append("\n").append(heading).append("\n");
        for (const OptionRow& option : options) {
            if (option.group == group) {
                addLine(help, option.names, option.argument, option.help);
            }
        }
    }
    return help;
}

} // namespace typvue
