// Fuzz target of typvue-stats' tables (--table): every input is a log, run through the
// program's pipeline into the table its size picks. Each table must be a heading and one row
// of the heading's width per item the analysis counted, numbered from 1, and its counts must
// add up to the session's: the bursts' characters to the text keys, the revisions' characters
// to the removed and inserted ones, the slices' counts to the keystrokes and what they did.
// Its start writes the slices of a log longer than their record keeps in memory.
#include "stats_input.h"

#include "stats/stats_run.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>

using fuzzing::fail;

namespace {

using Table = fuzzing::CsvTable;

void expect(bool holds, const char* what) {
    if (!holds) {
        fail(std::string("a table disagrees with the analysis: ") + what);
    }
}

// The first column numbers the rows from 1.
void checkNumbered(const Table& table) {
    for (std::size_t i = 1; i < table.rows(); ++i) {
        expect(fuzzing::number(table.at(i, 0)) == i, "rows not numbered from 1");
    }
}

std::uint64_t columnSum(const Table& table, std::size_t column, std::string_view kind = {}, std::size_t kindColumn = 0) {
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i < table.rows(); ++i) {
        if (kind.empty() || table.at(i, kindColumn) == kind) {
            sum += fuzzing::number(table.at(i, column));
        }
    }
    return sum;
}

void checkTable(typvue::TableKind kind, std::string_view csv, const fuzzing::StatsRun& run) {
    const typvue::SessionAnalysis& a = run.analysis;
    const std::uint64_t textKeys = a.keystrokesOf(typvue::KeyClass::text);
    switch (kind) {
    case typvue::TableKind::entries: fuzzing::checkTable(csv, 17, run.entries, "the entries"); break;
    case typvue::TableKind::pauses: checkNumbered(fuzzing::checkTable(csv, 7, a.pauses(), "the pauses")); break;
    case typvue::TableKind::bursts: {
        const Table table = fuzzing::checkTable(csv, 7, a.productionBursts().count, "the bursts");
        checkNumbered(table);
        expect(columnSum(table, 5) == textKeys, "the bursts' characters are not the text keys");
        break;
    }
    case typvue::TableKind::revisions: {
        const typvue::RevisionCounts& r = a.revisions();
        const Table table = fuzzing::checkTable(csv, 10, r.deletions + r.insertions, "the revisions");
        checkNumbered(table);
        expect(columnSum(table, 8, "deletion", 1) == r.charactersDeleted &&
                   columnSum(table, 8, "insertion", 1) == r.charactersInserted,
               "the revisions' characters are not those deleted and inserted");
        break;
    }
    case typvue::TableKind::slices: {
        const Table table = fuzzing::checkTable(csv, 9, a.slices().size(), "the slices");
        checkNumbered(table);
        expect(columnSum(table, 3) == a.keystrokes() && columnSum(table, 4) == textKeys &&
                   columnSum(table, 5) == a.removedCharacters() && columnSum(table, 6) == a.pauses() &&
                   fuzzing::number(table.at(table.rows() - 1, 8)) == a.text().length,
               "the slices' counts are not the session's");
        break;
    }
    }
}

} // namespace

// More keystrokes than the slices' record keeps in memory, so it goes through its file and is
// read back for the table.
extern "C" int LLVMFuzzerInitialize(int*, char***) { // NOLINT(readability-identifier-naming)
    const fuzzing::InitialLog vast = fuzzing::vastLog();
    const std::string& vastPath = vast.path;
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const char* slices[] = {"typvue-stats", "--table", "slices", vastPath.c_str()};
    if (typvue::runStats(4, slices, devNull, devNull) != typvue::ExitStatus::done) {
        fail("the slices of a long log could not be written");
    }
    close(devNull);
    close(vast.fd);
    std::vector<fuzzing::Output> tables;
    for (std::size_t i = 0; i < typvue::tableNames.size(); ++i) {
        tables.push_back({.row = typvue::outputNamed("--table"), .fd = fuzzing::outputFile(), .table = static_cast<typvue::TableKind>(i)});
    }
    fuzzing::startOutputs(tables);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { // NOLINT(readability-identifier-naming)
    const int outFd = fuzzing::outputFile();
    fuzzing::emptyFile(outFd);
    const auto kind = static_cast<typvue::TableKind>(size / 40 % typvue::tableNames.size());
    const fuzzing::Output output{.row = typvue::outputNamed("--table"), .fd = outFd, .table = kind};
    fuzzing::StatsRun& run = fuzzing::runInput(data, size, {&output, 1});
    checkTable(kind, fuzzing::written(outFd), run);
    fuzzing::resetRun(run);
    return 0;
}
