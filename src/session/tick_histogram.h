// Intervals counted per tick value: any rank, and so every median and percentile, and any sum
// over the values from a bound up, are found without keeping the intervals in order. Short
// intervals, the many, have a slot a tick, grown as far as they reach and at most
// `denseTicks` of them, so memory stays bounded at any clock's rate; longer ones, the few,
// are kept as value and count, gathered in a batch and merged in order when it fills.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace typvue {

class TickHistogram {
public:
    static constexpr std::uint32_t denseTicks = 4096;

    // Empty. The slots' memory stays for the next log, but only those used are cleared.
    void reset() {
        perTick.clear();
        longer.clear();
        pending.clear();
    }
    // Only the slot is written: the count is summed when asked for, at the log's end, not
    // kept up to date by every interval.
    void add(std::uint32_t ticks) {
        if (ticks < perTick.size()) {
            ++perTick[ticks];
            return;
        }
        addBeyond(ticks);
    }
    // Every interval of `other` too.
    void merge(const TickHistogram& other) {
        other.settle();
        settle();
        if (perTick.size() < other.perTick.size()) {
            perTick.resize(other.perTick.size(), 0);
        }
        for (std::size_t t = 0; t < other.perTick.size(); ++t) {
            perTick[t] += other.perTick[t];
        }
        std::vector<std::pair<std::uint32_t, std::uint64_t>> joined;
        joined.reserve(longer.size() + other.longer.size());
        std::merge(longer.begin(), longer.end(), other.longer.begin(), other.longer.end(), std::back_inserter(joined));
        longer = coalesced(joined);
    }
    std::uint64_t count() const {
        const std::uint64_t dense = std::accumulate(perTick.begin(), perTick.end(), std::uint64_t{0});
        return std::accumulate(longer.begin(), longer.end(), dense + pending.size(),
                               [](std::uint64_t sum, const auto& held) { return sum + held.second; });
    }
    // Calls `visit(ticks, count)` for every value held, smallest first.
    template <class Visit> void forEach(Visit visit) const {
        settle();
        for (std::size_t t = 0; t < perTick.size(); ++t) {
            if (perTick[t] != 0) {
                visit(static_cast<std::uint32_t>(t), perTick[t]);
            }
        }
        for (const auto& [ticks, n] : longer) {
            visit(ticks, n);
        }
    }
    // The value at 1-based `rank` of the intervals in order, for 1 <= rank <= count(): the
    // walk stops there.
    std::uint32_t atRank(std::uint64_t rank) const {
        settle();
        std::uint64_t seen = 0;
        for (std::size_t t = 0; t < perTick.size(); ++t) {
            seen += perTick[t];
            if (perTick[t] != 0 && seen >= rank) {
                return static_cast<std::uint32_t>(t);
            }
        }
        for (const auto& [ticks, n] : longer) {
            seen += n;
            if (seen >= rank) {
                return ticks;
            }
        }
        return 0;
    }
    // By nearest rank: the value at 1-based position ceil(percent * n / 100); none of none.
    std::optional<std::uint32_t> percentile(std::uint64_t percent) const {
        const std::uint64_t total = count();
        if (total == 0) {
            return std::nullopt;
        }
        return atRank((percent * total + 99) / 100);
    }
    // How many values are below `bound`.
    std::uint64_t countBelow(std::uint32_t bound) const {
        std::uint64_t below = 0;
        forEach([&](std::uint32_t ticks, std::uint64_t n) { below += ticks < bound ? n : 0; });
        return below;
    }

private:
    using Counted = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

    static Counted coalesced(const Counted& sorted) {
        Counted out;
        for (const auto& [ticks, n] : sorted) {
            if (!out.empty() && out.back().first == ticks) {
                out.back().second += n;
            } else {
                out.emplace_back(ticks, n);
            }
        }
        return out;
    }
    [[gnu::noinline]] void addBeyond(std::uint32_t ticks) {
        if (ticks < denseTicks) {
            std::size_t size = std::max<std::size_t>(64, perTick.size());
            while (size <= ticks) {
                size *= 2;
            }
            perTick.resize(std::min<std::size_t>(size, denseTicks), 0);
            ++perTick[ticks];
            return;
        }
        pending.push_back(ticks);
        if (pending.size() >= 4096) {
            settle();
        }
    }
    // Merges the batch into the longer values in order.
    void settle() const {
        if (pending.empty()) {
            return;
        }
        std::sort(pending.begin(), pending.end());
        Counted batch;
        for (const std::uint32_t ticks : pending) {
            if (!batch.empty() && batch.back().first == ticks) {
                ++batch.back().second;
            } else {
                batch.emplace_back(ticks, 1);
            }
        }
        pending.clear();
        Counted joined;
        joined.reserve(longer.size() + batch.size());
        std::merge(longer.begin(), longer.end(), batch.begin(), batch.end(), std::back_inserter(joined));
        longer = coalesced(joined);
    }

    std::vector<std::uint64_t> perTick;
    // The values from denseTicks up: in order, and those not yet merged. Settling changes how
    // they are held, not what, so it is done where they are read.
    mutable Counted longer;
    mutable std::vector<std::uint32_t> pending;
};

} // namespace typvue
