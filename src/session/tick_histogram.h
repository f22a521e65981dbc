// Intervals counted per tick value, one slot a tick below a bound: any rank, and so every
// median and percentile, is found without keeping the intervals themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace typvue {

class TickHistogram {
public:
    // Empty, with room for the ticks below `bound`.
    void reset(std::uint32_t bound) {
        perTick.assign(bound, 0);
        total = 0;
    }
    // `ticks` is below the bound. The count goes first: after the store into the slots the
    // compiler must take any count it holds to have changed, and reload it.
    void add(std::uint32_t ticks) {
        ++total;
        ++perTick[ticks];
    }
    std::uint64_t count() const { return total; }
    // The value at 1-based `rank` of the intervals in order, for 1 <= rank <= count().
    std::uint32_t atRank(std::uint64_t rank) const {
        std::uint64_t seen = 0;
        for (std::size_t ticks = 0; ticks < perTick.size(); ++ticks) {
            seen += perTick[ticks];
            if (seen >= rank) {
                return static_cast<std::uint32_t>(ticks);
            }
        }
        return 0;
    }
    // By nearest rank: the value at 1-based position ceil(percent * n / 100); none of none.
    std::optional<std::uint32_t> percentile(std::uint64_t percent) const {
        if (total == 0) {
            return std::nullopt;
        }
        return atRank((percent * total + 99) / 100);
    }

private:
    std::vector<std::uint64_t> perTick;
    std::uint64_t total = 0;
};

} // namespace typvue
