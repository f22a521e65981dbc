// The outputs' protocol and registry: what the pipeline tells a sink and when, that any sink's
// failure fails the run, and that the command line and the help follow the registry.
#include "key_script.h"
#include "platform/platform_io.h"
#include "stats/output_registry.h"
#include "stats/stats_pipeline.h"
#include "stats/stats_run.h"
#include "stats_in_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using namespace typvue;
using support::InProcessRun;
using support::runStatsOn;
using support::runStatsWith;
using support::scriptLog;

// Writes down every call the pipeline makes.
class RecordingSink final : public OutputSink {
public:
    explicit RecordingSink(bool fedEntries = true, std::uint64_t failingAfter = UINT64_MAX)
        : follows(fedEntries), failAfter(failingAfter) {}
    [[nodiscard]] bool followsEntries() const override { return follows; }
    void start(const SessionAnalysis& /*analysis*/) override { calls.emplace_back("start"); }
    bool entry(const Entry& /*entry*/, const EntryEffect& effect) override {
        calls.push_back("entry " + std::to_string(effect.entry) + " cursor " + std::to_string(effect.cursor));
        return ++fed < failAfter;
    }
    bool comment(const Entry& entry, const EntryEffect& effect) override {
        calls.push_back("comment " + std::to_string(effect.entry) + " " + std::string(entry.text));
        return ++fed < failAfter;
    }
    void finish(const SessionAnalysis& analysis, const AnalysisEnd& /*end*/) override {
        calls.push_back("finish " + std::to_string(analysis.keystrokes()));
    }
    [[nodiscard]] bool failed() const override { return fed >= failAfter; }
    std::vector<std::string> calls;
    std::uint64_t fed = 0;

private:
    bool follows;
    std::uint64_t failAfter;
};

PipelineRun pipe(const std::string& log, std::span<OutputSink* const> sinks, SessionAnalysis& analysis) {
    const std::string path = support::writeTempFile(log);
    const OpenedFile file = openLogFile(path.c_str());
    EXPECT_GE(file.fd, 0);
    std::vector<char> block(65536);
    auto reader = std::make_unique<LogReader>();
    reader->fd = file.fd;
    reader->block = block;
    const PipelineRun run = runPipeline(*reader, {}, sinks, analysis);
    closeLogFile(file.fd);
    std::remove(path.c_str());
    return run;
}

// abc, Left twice, X, a comment, Backspace, End: the cursor after each edit is 1, 2, 3, 2, 1,
// 2, (the comment), 1, 3.
TEST(OutputProtocol, EverySinkIsStartedFedEachEntryWithTheCursorAfterItAndFinishedOnce) {
    auto analysis = std::make_unique<SessionAnalysis>();
    RecordingSink first;
    RecordingSink second;
    RecordingSink summaryLike(false);
    OutputSink* const sinks[] = {&first, &summaryLike, &second};
    const PipelineRun run = pipe(scriptLog("abc{L}{L}X{#note}{BS}{END}"), sinks, *analysis);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.entries, 9u);
    EXPECT_FALSE(run.outputFailed);
    const std::vector<std::string> expected{
        "start",           "entry 1 cursor 1", "entry 2 cursor 2", "entry 3 cursor 3",
        "entry 4 cursor 2", "entry 5 cursor 1", "entry 6 cursor 2", "comment 7 note",
        "entry 8 cursor 1", "entry 9 cursor 3", "finish 8"};
    EXPECT_EQ(first.calls, expected);
    EXPECT_EQ(second.calls, expected);
    // One that follows no entry is started and finished only.
    EXPECT_EQ(summaryLike.calls, (std::vector<std::string>{"start", "finish 8"}));
}

TEST(OutputProtocol, AnySinksFailureFailsTheRunAndOneFailingAsTheLogIsReadStopsIt) {
    const std::string log = scriptLog("abcdefgh");
    for (const std::size_t failing : {0u, 1u, 2u}) {
        SCOPED_TRACE(failing);
        auto analysis = std::make_unique<SessionAnalysis>();
        std::vector<std::unique_ptr<RecordingSink>> made;
        for (std::size_t i = 0; i < 3; ++i) {
            made.push_back(std::make_unique<RecordingSink>(true, i == failing ? 3 : UINT64_MAX));
        }
        std::vector<OutputSink*> sinks;
        sinks.reserve(made.size());
        for (const auto& sink : made) {
            sinks.push_back(sink.get());
        }
        const PipelineRun run = pipe(log, sinks, *analysis);
        EXPECT_TRUE(run.outputFailed);
        EXPECT_EQ(run.entries, 3u) << "nothing is read after the failed write";
        for (const auto& sink : made) {
            EXPECT_EQ(sink->calls.back(), "finish 3");
        }
    }
    // A sink that fails only once the log is read fails the run too.
    class FailsAtTheEnd final : public OutputSink {
        [[nodiscard]] bool failed() const override { return true; }
    } atTheEnd;
    RecordingSink fine;
    OutputSink* const sinks[] = {&fine, &atTheEnd};
    auto analysis = std::make_unique<SessionAnalysis>();
    const PipelineRun run = pipe(log, sinks, *analysis);
    EXPECT_TRUE(run.outputFailed);
    EXPECT_EQ(run.entries, 8u);
}

#ifndef _WIN32
// Every output's failed write is the run's: status 1 and a message, whichever output it is.
TEST(OutputProtocol, AFailedWriteOfAnyOutputFailsTheRun) {
    const std::string log = scriptLog("Hello{BS}o");
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--svg", "/dev/full"}, {"--html", "/dev/full"}, {"--svg", "/dev/full", "--json"},
             {"--html", "/dev/full", "--csv"}, {"--svg", "/dev/null", "--html", "/dev/full", "--text"}}) {
        const InProcessRun run = runStatsOn(log, options);
        EXPECT_EQ(run.status, ExitStatus::failed) << options[0];
        EXPECT_EQ(run.err, "typvue-stats: cannot write '/dev/full'\n") << options[0];
    }
}

#endif

std::vector<const OutputRow*> rowsWithFlags() {
    std::vector<const OutputRow*> rows;
    for (const OutputRow& row : outputRows()) {
        if (!row.flag.empty()) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// The flag's arguments on a command line: a table's name, a file of its own.
std::vector<std::string> given(const OutputRow& row, const std::string& folder) {
    std::vector<std::string> args{std::string(row.flag)};
    if (row.argument == "NAME") {
        args.emplace_back("pauses");
    } else if (row.argument == "FILE") {
        args.push_back(folder + "/out." + std::string(row.flag.substr(2)));
    }
    return args;
}

// The registry says what goes together: two outputs of one group are a usage error naming
// both in the program's words, and the file outputs go with any but the study's own.
TEST(OutputRegistry, TheCommandLineRefusesWhatTheGroupsExclude) {
    const support::ScratchDir dir;
    const std::string log = dir.file("a.log", scriptLog("ab"));
    const auto rows = rowsWithFlags();
    for (const OutputRow* a : rows) {
        for (const OutputRow* b : rows) {
            if (a >= b) {
                continue;
            }
            std::vector<std::string> args = given(*a, dir.path);
            const std::vector<std::string> more = given(*b, dir.path);
            args.insert(args.end(), more.begin(), more.end());
            args.push_back(log);
            const InProcessRun run = runStatsWith(args);
            const bool bothFormats = a->group == OutputGroup::formats && b->group == OutputGroup::formats;
            const bool studyAndFile = (a->flag == "--sessions" && b->toFile) || (b->flag == "--sessions" && a->toFile);
            const std::string what = std::string(a->flag) + " " + std::string(b->flag);
            if (bothFormats || studyAndFile) {
                EXPECT_EQ(run.status, ExitStatus::usage) << what;
                EXPECT_EQ(run.err.rfind("typvue-stats: " + std::string(a->flag) + " and " + std::string(b->flag) +
                                            " cannot be given together: ",
                                        0),
                          0u)
                    << what << ": " << run.err;
                EXPECT_EQ(run.err.find("excludes"), std::string::npos) << run.err;
                EXPECT_TRUE(run.err.ends_with(" (see 'typvue-stats --help')\n")) << run.err;
                EXPECT_EQ(run.out, "");
            } else {
                EXPECT_EQ(run.status, ExitStatus::done) << what << ": " << run.err;
            }
        }
    }
    EXPECT_EQ(support::namesIn(dir.path), (std::vector<std::string>{"a.log", "out.html", "out.svg"}));
}

// An output that takes one log names itself when given a study.
TEST(OutputRegistry, AnOutputForOneLogRefusesAStudy) {
    const support::ScratchDir dir;
    const std::string a = dir.file("a.log", scriptLog("ab"));
    const std::string b = dir.file("b.log", scriptLog("cd"));
    for (const OutputRow* row : rowsWithFlags()) {
        std::vector<std::string> args = given(*row, dir.path);
        args.insert(args.end(), {a, b});
        const InProcessRun run = runStatsWith(args);
        if (row->takesStudy) {
            EXPECT_EQ(run.status, ExitStatus::done) << row->flag << ": " << run.err;
        } else {
            EXPECT_EQ(run.status, ExitStatus::usage) << row->flag;
            EXPECT_EQ(run.err, "typvue-stats: " + std::string(row->flag) +
                                   " takes one log, not a study of several or a folder (see 'typvue-stats --help')\n");
        }
    }
}

// The words: grouped, one line an option, arguments named for what they are, no
// CLI11 type words or exclusion lists, and each group's sentence.
TEST(Help, IsWrittenFromTheRegistryOneLineAnOption) {
    const InProcessRun run = runStatsWith({"--help"});
    ASSERT_EQ(run.status, ExitStatus::done);
    const std::string& help = run.out;
    for (const char* gone : {"Excludes", "TEXT", "REQUIRED", "Positionals"}) {
        EXPECT_EQ(help.find(gone), std::string::npos) << gone;
    }
    std::size_t at = 0;
    for (const char* heading : {"\nOutputs:\n", "\nAnalysis:\n", "\nStudy:\n", "\nOther:\n"}) {
        const std::size_t found = help.find(heading);
        ASSERT_NE(found, std::string::npos) << heading;
        EXPECT_GT(found, at) << heading << " in its order";
        at = found;
    }
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < help.size();) {
        const std::size_t end = help.find('\n', from);
        lines.push_back(help.substr(from, end - from));
        from = end + 1;
    }
    const auto lineOf = [&lines](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(),
                             [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    // Each option on one line of its own, with what its argument is.
    for (const char* option : {"  --json ", "  --csv ", "  --table NAME ", "  --text ", "  --linear ", "  --snotation ",
                               "  --sessions ", "  --svg FILE ", "  --html FILE ", "  --pause SECONDS ",
                               "  --slices N ", "  --until N ", "  -j, --jobs N ", "  --no-progress ",
                               "  -h, --help ", "  --version ", "  LOG... "}) {
        EXPECT_EQ(lineOf(option), 1) << option;
    }
    for (const OutputRow* row : rowsWithFlags()) {
        const std::string start = "  " + std::string(row->flag) + (row->argument.empty() ? "" : " ") +
                                  std::string(row->argument) + " ";
        EXPECT_EQ(lineOf(start), 1) << row->flag;
    }
    // One sentence a group says what excludes what.
    EXPECT_EQ(lineOf("  At most one of --json, --csv, --table, --text, --linear, --snotation and --sessions"), 1);
    EXPECT_EQ(lineOf("  --svg takes one log and --html one log or a study, as a folder of pages; they go with any output "
                     "but --sessions."),
              1);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 120u) << line;
    }
}

// CLI11's words are gone from the messages the issue names; the program's own say the same.
TEST(Messages, AreInTheProgramsOwnWords) {
    const std::string log = scriptLog("ab");
    const struct {
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {{"--svg", "/dev/null", "--svg", "/dev/null"}, "typvue-stats: --svg can be given only once"},
        {{"--pause", "1", "--pause", "2"}, "typvue-stats: --pause can be given only once"},
        {{"-j", "2", "--jobs", "3"}, "typvue-stats: --jobs can be given only once"},
        {{"--json", "--sessions"},
         "typvue-stats: --json and --sessions cannot be given together: at most one of --json, --csv, --table, "
         "--text, --linear, --snotation and --sessions; the summary when none is given"},
    };
    for (const auto& c : cases) {
        const InProcessRun run = runStatsOn(log, c.options);
        EXPECT_EQ(run.status, ExitStatus::usage) << c.options[0];
        EXPECT_EQ(run.err, c.err + " (see 'typvue-stats --help')\n");
        EXPECT_EQ(run.out, "");
    }
    // CLI11's other words, and its type words for an option's argument.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } others[] = {
        {{"--bogus", "a.log"}, "typvue-stats: --bogus is no option of typvue-stats"},
        {{"--json"}, "typvue-stats: no log named: give a file, a folder of logs or - for standard input"},
        {{"--table"}, "typvue-stats: --table: 1 required NAME missing"},
        {{"--pause"}, "typvue-stats: --pause: 1 required SECONDS missing"},
    };
    for (const auto& c : others) {
        const InProcessRun run = runStatsWith(c.args);
        EXPECT_EQ(run.status, ExitStatus::usage) << c.args[0];
        EXPECT_EQ(run.err, c.err + " (see 'typvue-stats --help')\n");
    }
    // After "--" a name that begins with a dash is a log.
    EXPECT_EQ(runStatsWith({"--text", "--", "-no-such.log"}).err,
              "typvue-stats: cannot open '-no-such.log': No such file or directory\n");
#ifndef _WIN32
    // The page to a standard output that fails is the output that could not be written.
    const std::string path = support::writeTempFile(log);
    const char* argv[] = {"typvue-stats", "--html", "-", path.c_str()};
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const int err = support::scratchFile();
    EXPECT_EQ(runStats(4, argv, full, err), ExitStatus::failed);
    EXPECT_EQ(support::contentsOf(err), "typvue-stats: cannot write the output\n");
    close(full);
    std::remove(path.c_str());
#endif
}

#ifndef _WIN32
// Two outputs to one file would leave only the last: a usage error, by any name of it, before
// anything is written. A device takes both.
TEST(OutputFiles, TwoOutputsNamingOneFileAreAUsageError) {
    const support::ScratchDir dir;
    const std::string log = dir.file("x.log", scriptLog("ab"));
    const std::string same = dir.path + "/same.out";
    std::filesystem::create_symlink("same.out", dir.path + "/link.out");
    std::filesystem::create_directory(dir.path + "/sub");
    const std::vector<std::pair<std::string, std::string>> cases{
        {same, same},
        {same, dir.path + "/link.out"},          // a link to a file not made yet
        {same, dir.path + "/sub/../same.out"},   // the same path spelt otherwise
        {dir.path + "/link.out", same},
    };
    for (const auto& [svg, html] : cases) {
        const InProcessRun run = runStatsWith({"--svg", svg, "--html", html, log});
        EXPECT_EQ(run.status, ExitStatus::usage) << svg << " " << html;
        EXPECT_EQ(run.err, "typvue-stats: --svg and --html name the same file; give each output its own "
                           "(see 'typvue-stats --help')\n");
        EXPECT_FALSE(std::filesystem::exists(same));
    }
    // Once the file exists, and through the link to it.
    ASSERT_EQ(runStatsWith({"--svg", same, log}).status, ExitStatus::done);
    const std::string graph = support::readFile(same);
    for (const auto& [svg, html] : cases) {
        const InProcessRun run = runStatsWith({"--svg", svg, "--html", html, log});
        EXPECT_EQ(run.status, ExitStatus::usage) << svg << " " << html;
        EXPECT_EQ(support::readFile(same), graph) << "untouched";
    }
    EXPECT_EQ(runStatsWith({"--svg", "/dev/null", "--html", "/dev/null", log}).status, ExitStatus::done);
    EXPECT_EQ(runStatsWith({"--svg", same, "--html", dir.path + "/other.html", log}).status, ExitStatus::done);
    EXPECT_EQ(support::namesIn(dir.path),
              (std::vector<std::string>{"link.out", "other.html", "same.out", "sub", "x.log"}));
}
#endif

} // namespace
