// A study as one page, the index of a folder of pages: the --sessions table of its logs, each
// row linking to its log's own page, histograms of figures across the sessions, and the
// study's totals. Each log's row is made by the worker that read the log; the page is written
// once all are in, and holds nothing of a log but its row and the few figures it plots.
#pragma once

#include "session/session_analysis.h"
#include "writers/figure_table.h"
#include "writers/output_buffer.h"
#include "writers/study_writers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace typvue {

// The figures the page plots across the sessions and the ones it adds up, by their --json
// paths; the tables live in study_page.cpp.
inline constexpr std::size_t studyPlots = 10;
inline constexpr std::size_t studyTotals = 22;

struct StudyIndexRow {
    std::string html; // the table's row
    std::array<double, studyPlots> plotted{};  // NaN where the log has no value
    std::array<double, studyTotals> totalled{}; // 0 where it has none
    bool readError = false;
};

// `page` is the log's page below the index's folder, '/' between names; empty when it has none.
// `input` holds the log's figures, as its page showed them.
StudyIndexRow studyIndexRow(const FigureInput& input, const StudyLog& log, std::string_view page);

struct StudyIndex {
    std::vector<std::string> arguments; // as given, which name the study
    std::vector<std::string> rows;
    std::vector<std::array<double, studyPlots>> plotted;
    std::array<double, studyTotals> totals{};
    std::uint64_t readErrors = 0;
};
void addToStudyIndex(StudyIndex& index, StudyIndexRow&& row);

void writeStudyIndex(OutputBuffer& out, const StudyIndex& index);

// A page's path as a link: each byte but the letters, digits, '-', '.', '_', '~' and the '/'
// between names as %XX, so that no name ends the attribute, reads as a scheme or a query, or
// comes out as another name.
std::string pageLink(std::string_view page);

} // namespace typvue
