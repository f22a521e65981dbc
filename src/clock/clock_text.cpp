#include "clock/clock_text.h"

#include "clock/log_clock.h"

#include <cmath>

namespace typvue {

namespace {

// Writes `value` in decimal with leading zeros up to `width` digits. A value with more digits
// than that shows only its leading ones, so a field never spills into its neighbour.
[[gnu::noinline]] void putManyDigits(char* out, std::uint32_t value, int width) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < width) {
        digits[count++] = '0';
    }
    for (int i = 0; i < width; ++i) {
        out[i] = digits[count - 1 - i];
    }
}

// Minutes, seconds, hundredths and nearly every hour take two digits, inline: a CSV row
// writes four.
inline void putDigits(char* out, std::uint32_t value, int width) {
    if (width == 2 && value < 100) {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return;
    }
    putManyDigits(out, value, width);
}

} // namespace

void formatTickTime(std::uint32_t tickCount, std::span<char, timeTextWidth> out) {
    // The double steps are the definition of the shown time: beyond a day's counts they can
    // differ from exact arithmetic by a hundredth, and the double result is the one shown.
    const double seconds = static_cast<double>(tickCount) / ticksPerSecond;
    const auto whole = static_cast<std::uint32_t>(std::floor(seconds));
    const double fraction = seconds - static_cast<double>(whole);
    const auto hundredths = static_cast<std::uint32_t>(fraction * 100.0);

    putDigits(&out[0], whole / 3600, 2);
    putDigits(&out[3], whole % 3600 / 60, 2);
    putDigits(&out[6], whole % 60, 2);
    putDigits(&out[9], hundredths, 2);
    out[2] = ':';
    out[5] = ':';
    out[8] = '.';
}

std::string timeText(std::uint32_t tickCount) {
    std::string text(timeTextWidth, ' ');
    formatTickTime(tickCount, std::span<char, timeTextWidth>(text.data(), timeTextWidth));
    return text;
}

void formatLogDate(std::uint16_t day, std::uint16_t month, std::uint16_t year,
                   std::span<char, dateTextWidth> out) {
    putDigits(&out[0], month, 2);
    putDigits(&out[3], day, 2);
    putDigits(&out[6], year, 4);
    out[2] = '/';
    out[5] = '/';
}

std::string dateText(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
    std::string text(dateTextWidth, ' ');
    formatLogDate(day, month, year, std::span<char, dateTextWidth>(text.data(), dateTextWidth));
    return text;
}

std::string isoDateTimeText(std::uint16_t day, std::uint16_t month, std::uint16_t year, std::uint32_t tickCount) {
    std::string text = "YYYY-MM-DDT";
    putDigits(&text[0], year, 4);
    putDigits(&text[5], month, 2);
    putDigits(&text[8], day, 2);
    return text + timeText(tickCount);
}

void formatClockTime(const LogClock& clock, std::int64_t offset, std::uint32_t units,
                     std::span<char, timeTextWidth> out) {
    if (clock.unitsPerDay == tickClock.unitsPerDay && clock.unitsPerSecond == tickClock.unitsPerSecond && offset == 0) {
        formatTickTime(units, out);
        return;
    }
    // Milliseconds, or any clock of whole units a second: its readings are whole hundredths
    // or finer.
    constexpr std::int64_t hundredthsPerDay = 8640000;
    const auto perHundredth = static_cast<std::int64_t>(clock.unitsPerSecond / 100.0);
    const std::int64_t reading = static_cast<std::int64_t>(units) + offset;
    std::int64_t hundredths = perHundredth > 0 ? reading / perHundredth - (reading % perHundredth < 0 ? 1 : 0) : 0;
    hundredths %= hundredthsPerDay;
    if (hundredths < 0) {
        hundredths += hundredthsPerDay;
    }
    const auto whole = static_cast<unsigned>(hundredths);
    char* p = out.data();
    putDigits(p, whole / 360000, 2);
    p[2] = ':';
    putDigits(p + 3, whole / 6000 % 60, 2);
    p[5] = ':';
    putDigits(p + 6, whole / 100 % 60, 2);
    p[8] = '.';
    putDigits(p + 9, whole % 100, 2);
}

std::string clockTimeText(const LogClock& clock, std::int64_t offset, std::uint32_t units) {
    std::string text(timeTextWidth, ' ');
    formatClockTime(clock, offset, units, std::span<char, timeTextWidth>(text.data(), timeTextWidth));
    return text;
}

std::string isoClockDateTimeText(std::uint16_t day, std::uint16_t month, std::uint16_t year, const LogClock& clock,
                                 std::int64_t offset, std::uint32_t units) {
    std::string text = "YYYY-MM-DDT";
    putDigits(&text[0], year, 4);
    putDigits(&text[5], month, 2);
    putDigits(&text[8], day, 2);
    return text + clockTimeText(clock, offset, units);
}

} // namespace typvue
