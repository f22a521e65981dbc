// --html DIR over a study, inside the test process: one page a log at its path below the
// argument that found it, with ".html" after it, and the study's index.html linking to each;
// hostile names as safe paths and escaped markup; pages that would lead out of the folder,
// land on another page or on a log refused; and the same folder for any number of workers.
#include "key_script.h"
#include "log_bytes.h"
#include "stats_in_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace support;
using typvue::ExitStatus;

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Each page is the log's own page, as --html FILE writes it for the log named as the study
// found it; the index links to each by its path below the folder.
TEST(Study, PagesGoBelowTheFolderOneALogWithTheIndex) {
    const ScratchDir dir;
    fs::create_directories(dir.path + "/study/a/b");
    fs::create_directories(dir.path + "/other");
    dir.file("study/a/b/deep.log", typingLog(300));
    dir.file("study/a/Early.LOG", typingLog(40));
    dir.file("study/z.log", sampleLog);
    dir.file("study/notes.txt", "not a log\n");
    dir.file("other/x.log", scriptLog("ab{P50}cd"));
    dir.file("extra.dat", typingLog(7));
    const std::string out = dir.path + "/out";
    const std::vector<std::string> logs{dir.path + "/study", dir.path + "/other/", dir.path + "/extra.dat"};
    for (const char* jobs : {"1", "3"}) {
        std::vector<std::string> args{"--html", out, "-j", jobs};
        args.insert(args.end(), logs.begin(), logs.end());
        const InProcessRun run = runStatsWith(args);
        ASSERT_EQ(run.status, ExitStatus::done) << run.err;
        EXPECT_EQ(run.out, "") << "the pages alone go to no standard output";
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> pages{"a/Early.LOG.html", "a/b/deep.log.html", "extra.dat.html",
                                             "x.log.html", "z.log.html"};
        std::vector<std::string> expected = pages;
        expected.push_back("index.html");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(out), expected) << "no temporary file left, nothing else made";
        const struct {
            std::string page;
            std::string log; // as the study found it
        } found[] = {{"a/b/deep.log.html", dir.path + "/study/a/b/deep.log"},
                     {"a/Early.LOG.html", dir.path + "/study/a/Early.LOG"},
                     {"z.log.html", dir.path + "/study/z.log"},
                     {"x.log.html", dir.path + "/other/x.log"},
                     {"extra.dat.html", dir.path + "/extra.dat"}};
        const std::string index = readFile(out + "/index.html");
        for (const auto& f : found) {
            const InProcessRun single = runStatsWith({"--html", "-", f.log});
            ASSERT_EQ(single.status, ExitStatus::done) << f.log;
            EXPECT_EQ(readFile(out + "/" + f.page), single.out) << f.page;
            EXPECT_EQ(countOf(index, "<a href=\"" + f.page + "\">" + f.log + "</a>"), 1u) << f.page;
        }
        EXPECT_NE(index.find("<title>Study of 5 logs: "), std::string::npos);
        EXPECT_EQ(countOf(index, "<tr><td><a href="), 5u) << "a row a log";
        EXPECT_EQ(countOf(index, "<figure>"), 10u) << "the histograms";
    }
    // Beside a format, that format still goes to standard output as for the study alone.
    std::vector<std::string> args{"--html", out, "--json"};
    args.insert(args.end(), logs.begin(), logs.end());
    std::vector<std::string> alone{"--json"};
    alone.insert(alone.end(), logs.begin(), logs.end());
    const InProcessRun both = runStatsWith(args);
    EXPECT_EQ(both.status, ExitStatus::done) << both.err;
    EXPECT_EQ(both.out, runStatsWith(alone).out);
}

#ifndef _WIN32
// A page's link as the issue asks of it: safe in an attribute and naming no other file. The
// letters, digits, -._~ and the / between names stay; every other byte is %XX.
std::string percentEncoded(const std::string& path) {
    std::string link;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (std::isalnum(byte) != 0 && byte < 0x80) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (kept) {
            link += c;
        } else {
            constexpr char hex[] = "0123456789ABCDEF";
            link += '%';
            link += hex[byte >> 4];
            link += hex[byte & 15];
        }
    }
    return link;
}

// Names no one would choose: markup, quotes, controls, a byte that is no UTF-8, '%', '#' and
// '?'. Each page is the file of that very name below the folder; its link encodes every byte
// that could end the attribute or read as something else, and its text is escaped.
TEST(Study, HostileNamesGiveSafePathsAndEscapedMarkup) {
    const ScratchDir dir;
    const std::vector<std::string> names{"<script>alert(1)</script>.log", "a\"b'c&d.log", "ctl\x1B[2J\xC3\xA9\xFF.log",
                                         "100% #1?x=y.log", "line\nbreak.log"};
    fs::create_directories(dir.path + "/study/<b>");
    for (const std::string& name : names) {
        dir.file("study/<b>/" + name, scriptLog("ab{P50}c"));
    }
    const std::string out = dir.path + "/out";
    const InProcessRun run = runStatsWith({"--html", out, dir.path + "/study"});
    ASSERT_EQ(run.status, ExitStatus::done) << run.err;
    std::vector<std::string> expected{"index.html"};
    for (const std::string& name : names) {
        expected.push_back("<b>/" + name + ".html");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(out), expected);
    const std::string index = readFile(out + "/index.html");
    for (const std::string& name : names) {
        EXPECT_EQ(countOf(index, "href=\"" + percentEncoded("<b>/" + name + ".html") + "\""), 1u) << name;
    }
    EXPECT_EQ(index.find("<script>alert"), std::string::npos);
    EXPECT_EQ(index.find("<b>"), std::string::npos) << "the folder's name is text, not markup";
    EXPECT_NE(index.find("&lt;script&gt;alert(1)&lt;/script&gt;.log"), std::string::npos);
    EXPECT_NE(index.find("a&quot;b&#39;c&amp;d.log"), std::string::npos);
    EXPECT_EQ(index.find('\x1B'), std::string::npos) << "a control byte shows as its picture";
    EXPECT_NE(index.find("ctl\xE2\x90\x9B[2J\xC3\xA9\\xFF.log"), std::string::npos);
    EXPECT_NE(index.find("line\xE2\x90\x8A" "break.log"), std::string::npos);
    EXPECT_EQ(countOf(index, "<script>"), 1u) << "the page's own script alone";
}

// A page is never written outside the folder, over another log's page or the index, or over a
// log of the study: each such log says so, keeps its row without a link, and fails the run;
// every other log's page is written.
TEST(Study, PagesThatWouldLeaveTheFolderOrLandOnAnotherAreRefused) {
    const ScratchDir dir;
    fs::create_directories(dir.path + "/study/linked");
    fs::create_directories(dir.path + "/s1");
    fs::create_directories(dir.path + "/s2");
    fs::create_directories(dir.path + "/elsewhere");
    fs::create_directories(dir.path + "/out");
    dir.file("study/linked/in.log", sampleLog);
    dir.file("study/z.log", sampleLog);
    dir.file("study/plain.log", sampleLog);
    dir.file("s1/x.log", sampleLog);
    dir.file("s2/x.log", sampleLog);
    dir.file("index", sampleLog);
    dir.file("q.log", sampleLog);
    dir.file("out/q.log.html", sampleLog); // a log of the study, named directly
    const std::string target = dir.file("elsewhere/target", "not to be touched");
    // Links left in the folder by someone else: a folder and a page that lead out of it.
    fs::create_directory_symlink(dir.path + "/elsewhere", dir.path + "/out/linked");
    fs::create_symlink(target, dir.path + "/out/z.log.html");
    const std::string out = dir.path + "/out";
    const InProcessRun run = runStatsWith({"--html", out, "-j", "2", dir.path + "/study", dir.path + "/s1",
                                           dir.path + "/s2", dir.path + "/index", dir.path + "/q.log",
                                           out + "/q.log.html"});
    EXPECT_EQ(run.status, ExitStatus::failed);
    const std::string q = "'" + dir.path + "/q.log'";
    EXPECT_EQ(run.err,
              "typvue-stats: the page of '" + dir.path + "/study/linked/in.log' would lie outside '" + out +
                  "'; it is not written\n"
                  "typvue-stats: the page of '" + dir.path + "/study/z.log' would lie outside '" + out +
                  "'; it is not written\n"
                  "typvue-stats: the page of '" + dir.path + "/s2/x.log' would be '" + out +
                  "/x.log.html', which is another log's page or the index; it is not written\n"
                  "typvue-stats: the page of '" + dir.path + "/index' would be '" + out +
                  "/index.html', which is another log's page or the index; it is not written\n"
                  "typvue-stats: the page of " + q + " would be '" + out + "/q.log.html', a log of the study; it is not written\n");
    EXPECT_EQ(readFile(target), "not to be touched");
    EXPECT_EQ(filesBelow(dir.path + "/elsewhere"), (std::vector<std::string>{"target"}));
    EXPECT_EQ(readFile(out + "/q.log.html"), std::string(sampleLog));
    EXPECT_TRUE(fs::is_symlink(out + "/z.log.html"));
    for (const char* page : {"plain.log.html", "x.log.html", "q.log.html.html", "index.html"}) {
        EXPECT_TRUE(fs::is_regular_file(out + "/" + page)) << page;
    }
    // Every log has its row; the refused ones link nowhere.
    const std::string index = readFile(out + "/index.html");
    EXPECT_EQ(countOf(index, "<tr><td>"), 8u);
    EXPECT_EQ(countOf(index, "<tr><td><a href="), 3u);
    EXPECT_NE(index.find("<tr><td>" + dir.path + "/s2/x.log</td>"), std::string::npos);
}
#endif

// A study's pages go to a folder: standard output is a usage error, and a folder that cannot
// be made fails the run before anything is read.
TEST(Study, ThePagesFolderIsAFolder) {
    const ScratchDir dir;
    dir.file("a.log", sampleLog);
    dir.file("b.log", sampleLog);
    const InProcessRun dash = runStatsWith({"--html", "-", dir.path + "/a.log", dir.path + "/b.log"});
    EXPECT_EQ(dash.status, ExitStatus::usage);
    EXPECT_EQ(dash.err, "typvue-stats: --html takes a folder for a study, not - (standard output) (see "
                        "'typvue-stats --help')\n");
    const InProcessRun file = runStatsWith({"--html", dir.path + "/a.log/out", dir.path + "/a.log", dir.path + "/b.log"});
    EXPECT_EQ(file.status, ExitStatus::failed);
    // The system's words for a file in the folder's way: Windows has none of its own for it.
#ifdef _WIN32
    EXPECT_EQ(file.err.rfind("typvue-stats: cannot write '" + dir.path + "/a.log/out': ", 0), 0u) << file.err;
#else
    EXPECT_EQ(file.err, "typvue-stats: cannot write '" + dir.path + "/a.log/out': Not a directory\n");
#endif
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"a.log", "b.log"}));
    // Several thresholds are one page's refusal, as for one log.
    const InProcessRun several =
        runStatsWith({"--html", dir.path + "/out", "--pause", "1,2", dir.path + "/a.log", dir.path + "/b.log"});
    EXPECT_EQ(several.status, ExitStatus::usage);
}

} // namespace
