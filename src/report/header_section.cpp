/*
 * Writes the title sentence in pieces around the header read, then the heading the entry lines
 * align with. It must run before the entry listing, because reading the header moves the log on to
 * its entries.
 */
#include "report/header_section.h"

#include "clock/clock_text.h"
#include "report/report_layout.h"

#include <array>

namespace typvue {

void writeHeaderSection(LogReader& log, Console& console) {
    writeOut(console, "   Log created by ");

    LogHeader header;
    readHeader(log, header);
    writeOut(console, header.creatorText);

    std::array<char, dateTextWidth> date{};
    formatLogDate(header.day, header.month, header.year, date);
    writeOut(console, " on ");
    // The buffer is exactly as wide as the text, with no terminator, so its size is passed along.
    writeOut(console, {date.data(), date.size()});

    std::array<char, timeTextWidth> time{};
    formatTickTime(header.startTicks, time);
    writeOut(console, " at ");
    writeOut(console, {time.data(), time.size()});
    writeNewlines(console, Channel::out, 3);

    writeOut(console, columnHeading);
    writeNewlines(console, Channel::out, 1);
    writeOut(console, columnRule);
    writeNewlines(console, Channel::out, 2);
}

} // namespace typvue
