#include "clock/clock_text.h"
#include "expected_report.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using typvue::formatLogDate;
using typvue::formatTickTime;

std::string timeOf(std::uint32_t tickCount) {
    std::array<char, 11> out{};
    formatTickTime(tickCount, out);
    return {out.data(), out.size()};
}

std::string dateOf(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
    std::array<char, 10> out{};
    formatLogDate(day, month, year, out);
    return {out.data(), out.size()};
}

TEST(TickTime, RendersWorkedValues) {
    const struct {
        std::uint32_t ticks;
        const char* text;
    } cases[] = {
        {0, "00:00:00.00"},       {1, "00:00:00.05"},
        {18, "00:00:00.98"}, // 0.9887 s: hundredths are cut, never rounded up
        {19, "00:00:01.04"},      {1092, "00:00:59.97"},
        {65535, "00:59:59.54"},   {1000000, "15:15:25.49"},
        {1573040, "23:59:59.99"}, // the midnight count is not 24:00:00.00
        {6554333, "99:59:59.97"}, // last count with a two-digit hour
        {6554334, "10:00:00.02"}, // 100 hours: only the hour's leading digits show
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeOf(c.ticks), c.text) << c.ticks << " ticks";
    }
}

TEST(TickTime, LargestCountKeepsItsWidthAndSeparators) {
    const std::string text = timeOf(4294967295u); // 65,528 hours
    EXPECT_EQ(text.substr(0, 3), "65:");
    EXPECT_EQ(text[5], ':');
    EXPECT_EQ(text[8], '.');
}

// Over one day the double steps agree with exact arithmetic.
TEST(TickTime, MatchesExactArithmeticForEveryCountOfADay) {
    for (std::uint32_t ticks = 0; ticks <= 1573040; ++ticks) {
        const std::string actual = timeOf(ticks);
        if (actual != support::exactTimeText(ticks)) {
            FAIL() << ticks << " ticks: " << actual << " instead of "
                   << support::exactTimeText(ticks);
        }
    }
}

TEST(LogDate, RendersMonthDayYear) {
    const struct {
        std::uint16_t day, month, year;
        const char* text;
    } cases[] = {
        {7, 3, 1995, "03/07/1995"},
        {7, 3, 95, "03/07/0095"}, // a two-digit year word is shown as it is, zero-filled
        {31, 12, 2001, "12/31/2001"},
        {0, 0, 0, "00/00/0000"},
        {1, 123, 2000, "12/01/2000"},        // only the leading digits of a wide month show
        {65535, 65535, 65535, "65/65/6553"}, // every field too wide
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateOf(c.day, c.month, c.year), c.text)
            << c.day << ' ' << c.month << ' ' << c.year;
    }
}

} // namespace
