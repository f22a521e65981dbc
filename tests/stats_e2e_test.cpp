// Runs the built typvue-stats as a process: its three machine formats and its summary against
// golden files that an independent script wrote, its graph, and its usage errors and bad
// input on both channels.
#include "log_bytes.h"
#include "process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using namespace support;
using namespace process;

Launch stats(std::vector<std::string> args, std::string cwd = EXAMPLES_DIR) {
    Launch launch{std::move(args), std::move(cwd)};
    launch.program = TYPVUE_STATS_PATH;
    return launch;
}

TEST(Stats, MachineFormatsMatchTheGoldenFiles) {
    for (const char* format : {"json", "csv", "text"}) {
        const RunResult r = run(stats({std::string("--") + format, "day1.log"}));
        EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/day1.stats." + std::string(format))) << format;
        EXPECT_EQ(r.err, "") << format;
        EXPECT_EQ(r.status, 0) << format;
    }
    for (const char* table : {"pauses", "bursts", "revisions", "slices"}) {
        const RunResult r = run(stats({"--table", table, "day1.log"}));
        EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/day1.stats." + std::string(table) + ".csv")) << table;
        EXPECT_EQ(r.err, "") << table;
        EXPECT_EQ(r.status, 0) << table;
    }
    for (const char* form : {"snotation", "linear"}) {
        const RunResult r = run(stats({std::string("--") + form, "day1.log"}));
        EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/day1." + std::string(form))) << form;
        EXPECT_EQ(r.status, 0) << form;
    }
    // --csv is the entries table.
    EXPECT_EQ(run(stats({"--table", "entries", "day1.log"})).out, readFile(EXAMPLES_DIR "/day1.stats.csv"));
}

// The golden summary has LF line ends; the program writes the platform's own.
TEST(Stats, SummaryIsForPeople) {
    const RunResult r = run(stats({"day1.log"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected = readFile(EXAMPLES_DIR "/day1.stats.summary");
    ASSERT_FALSE(expected.empty());
#ifdef _WIN32
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) {
        expected.insert(at, 1, '\r');
    }
#endif
    EXPECT_EQ(r.out, expected);
}

TEST(Stats, UsageErrorsSayWhatIsWrongInOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--pause", "0.05", "day1.log"},
        {"--pause", "3601", "day1.log"},
        {"--pause", "nan", "day1.log"},
        {"--pause", "inf", "day1.log"},
        {"--pause", "2s", "day1.log"},
        {"--json", "--csv", "day1.log"},
        {"--bogus", "day1.log"},
        {"-", "-"},
        {"--table", "words", "day1.log"},
        {"--table", "", "day1.log"},
        {"--table", "pauses", "--json", "day1.log"},
        {"--table", "pauses", "--csv", "day1.log"},
        {"--slices", "0", "day1.log"},
        {"--slices", "1001", "day1.log"},
        {"--slices", "-3", "day1.log"},
        {"--slices", "2.5", "day1.log"},
        {"--slices", "ten", "day1.log"},
    };
    for (const auto& args : cases) {
        const RunResult r = run(stats(args));
        const std::string what = args.empty() ? "no arguments" : args[0] + " " + args[1];
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind("typvue-stats: ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << what;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    }
    // An unknown table is answered with the names there are.
    const RunResult unknown = run(stats({"--table", "words", "day1.log"}));
    for (const char* name : {"entries", "pauses", "bursts", "revisions", "slices"}) {
        EXPECT_NE(unknown.err.find(name), std::string::npos) << name;
    }
    const RunResult help = run(stats({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--pause"), std::string::npos);
    EXPECT_EQ(run(stats({"--version"})).out, "typvue-stats " TYPVUE_VERSION "\n");
}

TEST(Stats, BadInputIsReportedInTheUsualForm) {
    ScratchDir dir;
    dir.file("empty.log", "");
    dir.file("sample.log", sampleLog);
    // a, b, Backspace, Enter after the sample's Esc and comment.
    dir.file("typed.log", std::string(sampleLog) + keystrokeEntry(1000010, 0x1E61) +
                              keystrokeEntry(1000020, 0x3062) + keystrokeEntry(1000030, 0x0E08) +
                              keystrokeEntry(1000040, 0x1C0D));
    // A lone CR is a line break to some readers, so RFC 4180 quotes it as it quotes CR LF.
    dir.file("cr.log", logHeader(7, 3, 1995, 0, "AB") + commentEntry(1000000, "a\rb") +
                           commentEntry(1000000, "c\nd") + commentEntry(1000000, "plain"));
    const struct {
        std::vector<std::string> args;
        std::string err;
        int status;
        std::optional<std::string> outIs; // all of standard output
        std::string outHolds;             // or a part of it
    } cases[] = {
        {.args = {"missing.log"},
         .err = "typvue-stats: cannot open 'missing.log': No such file or directory\n",
         .status = 1, .outIs = ""},
        // A folder is a study of the logs in it, named as found below it.
        {.args = {"."}, .err = "", .status = 0, .outHolds = "\n./typed.log "},
        {.args = {"--json", "empty.log"}, .err = "", .status = 0,
         .outHolds = "\"keystrokesPerMinute\": null"},
        {.args = {"--text", "sample.log"}, .err = "", .status = 0, .outIs = ""},
        {.args = {"--text", "typed.log"}, .err = "", .status = 0, .outIs = "a\n"},
        {.args = {"--csv", "sample.log"}, .err = "", .status = 0,
         .outHolds = "2,comment,1000000,15:15:25.49,,,,,,,,,0,Hi,,,\r\n"},
        {.args = {"--csv", "cr.log"}, .err = "", .status = 0,
         .outHolds = "\r\n1,comment,1000000,15:15:25.49,,,,,,,,,0,\"a\rb\",,,\r\n"
                     "2,comment,1000000,15:15:25.49,,,,,,,,,0,\"c\nd\",,,\r\n"
                     "3,comment,1000000,15:15:25.49,,,,,,,,,0,plain,,,\r\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(stats(c.args, dir.path));
        const std::string what = c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0];
        EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.status, c.status) << what;
        ASSERT_TRUE(c.outIs || !c.outHolds.empty()) << what << ": a case must check the output";
        if (c.outIs) {
            EXPECT_EQ(r.out, *c.outIs) << what;
        } else {
            EXPECT_NE(r.out.find(c.outHolds), std::string::npos) << what << ": " << r.out;
        }
    }
}

#ifndef _WIN32
TEST(Stats, StandardInputReadsLikeTheFileAndAFailedReadSaysSo) {
    const std::string log = readFile(EXAMPLES_DIR "/day1.log");
    Channels piped;
    piped.input = log;
    const RunResult whole = run(stats({"--text", "-"}), piped);
    EXPECT_EQ(whole.out, readFile(EXAMPLES_DIR "/day1.stats.text"));
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.status, 0);

    // A socket whose peer went away leaving bytes unread fails the read after the bytes it
    // holds (connection reset); they are all in it before the program starts.
    int in[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    ASSERT_EQ(write(in[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
    ASSERT_EQ(write(in[0], "x", 1), 1);
    close(in[1]);
    Capture capture = startCapture();
    const Child child = spawn(stats({"--text", "-"}), in[0], capture.out, capture.err);
    close(in[0]);
    const RunResult failed = finishCapture(child, capture);
    EXPECT_EQ(failed.out, readFile(EXAMPLES_DIR "/day1.stats.text"));
    EXPECT_EQ(failed.err, "typvue-stats: reading '-' failed; the figures cover the log up to there\n");
    EXPECT_EQ(failed.status, 1);
}

TEST(Stats, AFailedWriteSaysSo) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const RunResult r = run(stats({"--csv", "day1.log"}), full);
    close(full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "typvue-stats: cannot write the output\n");
}

TEST(Stats, JsonIsValidForJq) {
#ifndef JQ_PATH
    GTEST_SKIP() << "no jq";
#else
    const RunResult json = run(stats({"--json", "day1.log"}));
    ASSERT_EQ(json.status, 0);
    Launch launch{{"-e", "-r", ".keystrokes, .keyCounts[0].key, (.segments | length)"}};
    launch.program = JQ_PATH;
    Channels piped;
    piped.input = json.out;
    const RunResult r = run(launch, piped);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "326\nSpace\n4\n");
#endif
}
#endif

// The graph of the example, byte for byte as reviewed (the README shows it rendered), on
// every platform.
TEST(Svg, ExampleGraphIsTheReviewedOne) {
    ScratchDir dir;
    const RunResult r = run(stats({"--svg", dir.path + "/day1.svg", "day1.log"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ""); // nothing else is printed
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.path + "/day1.svg"), readFile(EXAMPLES_DIR "/day1.svg"));
    // With a format option, that output still goes to standard output.
    const RunResult both = run(stats({"--svg", dir.path + "/again.svg", "--text", "day1.log"}));
    EXPECT_EQ(both.out, readFile(EXAMPLES_DIR "/day1.stats.text"));
    EXPECT_EQ(readFile(dir.path + "/again.svg"), readFile(EXAMPLES_DIR "/day1.svg"));
    EXPECT_EQ(run(stats({"--svg", "-", "day1.log"})).out, readFile(EXAMPLES_DIR "/day1.svg"));
}

#ifdef PYTHON_PATH
// Texts that XML cannot take as they are, and logs with nothing to draw, still give valid
// documents of the allowed elements.
TEST(Svg, HostileTextsAndEmptyLogsGiveValidDocuments) {
    ScratchDir dir;
    const std::string hostile("<&]]>\x01\x1F\r\n\"'\xFF\x82\0", 14); // a zero byte too
    const std::string longComment(300, 'w');
    const struct {
        const char* name;
        std::string log;
        bool draws;
    } cases[] = {
        {.name = "hostile", .log = logHeader(1, 2, 2003, 0, hostile) + keystrokeEntry(0, 0x1E61) +
                                   commentEntry(10, hostile) + keystrokeEntry(100, 0x1E61) +
                                   commentEntry(110, longComment) + keystrokeEntry(120, 0x0E08) +
                                   commentEntry(130, hostile),
         .draws = true},
        {.name = "empty", .log = "", .draws = false},
        {.name = "one", .log = logHeader(1, 2, 2003, 0, "x") + keystrokeEntry(5, 0x1E61), .draws = false},
        {.name = "comments", .log = logHeader(1, 2, 2003, 0, "x") + commentEntry(5, hostile), .draws = false},
    };
    std::vector<std::string> args = {TESTS_DIR "/svg_check.py", "structure"};
    for (const auto& c : cases) {
        dir.file(std::string(c.name) + ".log", c.log);
        const std::string svg = dir.path + "/" + c.name + ".svg";
        const RunResult r = run(stats({"--svg", svg, std::string(c.name) + ".log"}, dir.path));
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(readFile(svg).find("Nothing to draw") == std::string::npos, c.draws) << c.name;
        args.push_back(svg);
    }
    Launch check{args};
    check.program = PYTHON_PATH;
    const RunResult r = run(check);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
#endif

#ifdef PYTHON_PATH
// More pauses than the graph draws, each of its own length, long and short mixed along the
// session: the check works out from the log which 200 are the longest and which 20 carry
// labels.
TEST(Svg, DrawsTheLongestPausesAndLabelsTwenty) {
    ScratchDir dir;
    std::string log = logHeader(1, 2, 2003, 0, "pauses");
    constexpr std::uint32_t pauseCount = 260;
    std::uint32_t tick = 0;
    for (std::uint32_t j = 0; j < pauseCount; ++j) {
        // 97 and 260 share no factor, so the lengths 40 to 558 ticks each come once.
        const std::uint32_t pause = 40 + j * 97 % pauseCount * 2;
        for (int k = 0; k < 5; ++k) {
            log += keystrokeEntry(tick, 0x1E61);
            tick += k < 4 ? 2 : pause;
        }
    }
    log += keystrokeEntry(tick, 0x1E61);
    const std::string logPath = dir.file("pauses.log", log);
    const std::string svg = dir.path + "/pauses.svg";
    ASSERT_EQ(run(stats({"--svg", svg, "pauses.log"}, dir.path)).status, 0);
    Launch check{{TESTS_DIR "/svg_check.py", "pauses", logPath, svg}};
    check.program = PYTHON_PATH;
    const RunResult r = run(check);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
#endif

TEST(Svg, UnwritableFileAndSharedOutputAreErrors) {
    const RunResult unwritable = run(stats({"--svg", "/nonexistent/dir/x.svg", "day1.log"}));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err.rfind("typvue-stats: cannot write '/nonexistent/dir/x.svg': ", 0), 0u)
        << unwritable.err;
    const RunResult shared = run(stats({"--svg", "-", "--json", "day1.log"}));
    EXPECT_EQ(shared.status, 2);
    EXPECT_EQ(shared.out, "");
}

} // namespace

namespace {

// The lines of `text`, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

} // namespace

// Several thresholds in one run are each threshold's run alone, written one after the other:
// the summary's later thresholds only by the lines a threshold changes, each table's rows led
// by their threshold under one header.
TEST(Stats, SeveralThresholdsAreEachThresholdAloneInTurn) {
    const RunResult both = run(stats({"--pause", "0.5,2", "day1.log"}));
    const RunResult first = run(stats({"--pause", "0.5", "day1.log"}));
    const RunResult second = run(stats({"--pause", "2", "day1.log"}));
    ASSERT_EQ(both.status, 0) << both.err;
    ASSERT_EQ(both.out.substr(0, first.out.size()), first.out);
    // The pause lines: from Pauses to Intervals, and from Pause places to P/R-bursts.
    std::string pauseLines;
    bool in = false;
    for (const std::string& line : linesOf(second.out)) {
        in = in || line.rfind("Pauses ", 0) == 0 || line.rfind("Pause places", 0) == 0;
        if (in) {
            pauseLines += line;
        }
        in = in && line.rfind("Intervals", 0) != 0 && line.rfind("P/R-bursts", 0) != 0;
    }
    const std::string lineEnd = first.out.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    EXPECT_EQ(both.out.substr(first.out.size()), lineEnd + pauseLines);
    EXPECT_NE(pauseLines.find("of 2 s or more"), std::string::npos);

    for (const std::vector<std::string>& format : {std::vector<std::string>{"--csv"},
                                                   std::vector<std::string>{"--table", "pauses"},
                                                   std::vector<std::string>{"--table", "bursts"},
                                                   std::vector<std::string>{"--table", "slices"}}) {
        std::vector<std::string> args = format;
        args.insert(args.end(), {"--pause", "1,2", "day1.log"});
        const RunResult got = run(stats(args));
        std::string expected;
        for (const std::string threshold : {"1", "2"}) {
            args = format;
            args.insert(args.end(), {"--pause", threshold, "day1.log"});
            const std::vector<std::string> rows = linesOf(run(stats(args)).out);
            ASSERT_FALSE(rows.empty());
            if (expected.empty()) {
                expected = "pauseThresholdSeconds," + rows.front();
            }
            for (std::size_t i = 1; i < rows.size(); ++i) {
                expected += threshold + "," + rows[i];
            }
        }
        EXPECT_EQ(got.status, 0) << format.back();
        EXPECT_EQ(got.out, expected) << format.back();
    }
    const RunResult linear = run(stats({"--linear", "--pause", "1,2", "day1.log"}));
    EXPECT_EQ(linear.out, run(stats({"--linear", "--pause", "1", "day1.log"})).out +
                              run(stats({"--linear", "--pause", "2", "day1.log"})).out);
}
