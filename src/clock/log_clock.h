// A log's clock: the units its times count in, and whether the count starts again at midnight.
// Every interval and every seconds figure is worked out through it.
#pragma once

#include "clock/clock_text.h"

#include <cmath>
#include <cstdint>

namespace typvue {

struct LogClock {
    double unitsPerSecond = ticksPerSecond;
    // The count's units in a day when it starts again at midnight; 0 when it never does.
    std::uint32_t unitsPerDay = 0;
};

// The PC timer's ticks, which start again at midnight.
inline constexpr LogClock tickClock{.unitsPerSecond = ticksPerSecond, .unitsPerDay = 1573040};
// Milliseconds that count on and on.
inline constexpr LogClock millisecondClock{.unitsPerSecond = 1000.0, .unitsPerDay = 0};

// A day in the clock's units, for showing a time of day: the count's own day where it starts
// again at midnight.
inline std::uint64_t unitsInADay(const LogClock& clock) {
    return clock.unitsPerDay != 0 ? clock.unitsPerDay
                                  : static_cast<std::uint64_t>(std::llround(clock.unitsPerSecond * 86400.0));
}

// Whole units divided once by the clock's rate.
inline double secondsOf(const LogClock& clock, std::uint64_t units) {
    return static_cast<double>(units) / clock.unitsPerSecond;
}

// The count went down without a midnight to explain it: the interval is 0.
inline bool runsBackwards(const LogClock& clock, std::uint32_t previous, std::uint32_t current) {
    return current < previous &&
           (clock.unitsPerDay == 0 || std::uint64_t{current} + clock.unitsPerDay <= previous);
}

// The units from one time to the next: past midnight when the count went down on a clock that
// starts again then, 0 when it went down otherwise.
inline std::uint32_t unitsBetween(const LogClock& clock, std::uint32_t previous, std::uint32_t current) {
    if (current >= previous) {
        return current - previous;
    }
    if (clock.unitsPerDay == 0) {
        return 0;
    }
    const std::uint64_t wrapped = std::uint64_t{current} + clock.unitsPerDay;
    return wrapped > previous ? static_cast<std::uint32_t>(wrapped - previous) : 0;
}

// A reading of the clock as the time of day, HH:MM:SS.hh, hundredths cut: `offset` is the
// units from midnight to the reading 0 (none for the timer, which counts from midnight).
void formatClockTime(const LogClock& clock, std::int64_t offset, std::uint32_t units,
                     std::span<char, timeTextWidth> out);
std::string clockTimeText(const LogClock& clock, std::int64_t offset, std::uint32_t units);
// ISO 8601's local date and time of a reading, as isoDateTimeText has it.
std::string isoClockDateTimeText(std::uint16_t day, std::uint16_t month, std::uint16_t year, const LogClock& clock,
                                 std::int64_t offset, std::uint32_t units);

} // namespace typvue
