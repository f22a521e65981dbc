// Timer tick counts as times of day, and the log's date words as a date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace typvue {

inline constexpr double ticksPerSecond = 18.20648193;
inline constexpr std::size_t timeTextWidth = 11;
inline constexpr std::size_t dateTextWidth = 10;

// HH:MM:SS.hh, exactly 11 characters. Hundredths are cut, never rounded.
void formatTickTime(std::uint32_t tickCount, std::span<char, timeTextWidth> out);
// The same as a string.
std::string timeText(std::uint32_t tickCount);

// MM/DD/YYYY, exactly 10 characters.
void formatLogDate(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                   std::span<char, dateTextWidth> out);
// The same as a string.
std::string dateText(std::uint16_t day, std::uint16_t month, std::uint16_t year);

// ISO 8601's local date and time, YYYY-MM-DDTHH:MM:SS.hh, the time as formatTickTime has it.
std::string isoDateTimeText(std::uint16_t day, std::uint16_t month, std::uint16_t year, std::uint32_t tickCount);

} // namespace typvue
