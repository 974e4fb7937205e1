#pragma once

// A long run of short measurement cycles into a destination already at its limit of names,
// watched from outside: the names it lists, its resident memory and its open descriptors.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quellrec::reliability {

// The soak's length in the tests: the full 100 000 cycles, and fewer in a sanitized build,
// where every cycle takes several times as long.
#ifdef __SANITIZE_ADDRESS__
inline constexpr std::size_t soakCycles = 30000;
#else
inline constexpr std::size_t soakCycles = 100000;
#endif

struct SoakFigures {
    std::size_t cycles = 0; // measurements made (data reads)
    int exitStatus = -1;    // -1: did not exit by itself
    std::string crash;      // empty when it ended by exit, without a sanitizer report
    double seconds = 0;
    std::size_t samples = 0;   // how often it was looked at
    std::size_t mostNames = 0; // the most directory entries seen at once
    std::size_t namesAtEnd = 0;
    std::uint64_t rssEarlyKiB = 0;   // median from 5 % to 25 % of the cycles
    std::uint64_t rssLateMaxKiB = 0; // the most over the second half
    std::uint64_t rssEndKiB = 0;
    // Open descriptors over the same two stretches; a store holds a few more for a moment.
    struct Range {
        std::size_t least = SIZE_MAX;
        std::size_t most = 0;
        void add(std::size_t value) {
            least = std::min(least, value);
            most = std::max(most, value);
        }
    };
    Range fdEarly;
    Range fdLate;
    std::string finiLine; // the trace line of lumvex_hw_fini
};

// Runs `cycles` measurement cycles of a tiny record.
SoakFigures soak(std::size_t cycles);

std::string describe(const SoakFigures& figures);

// What a soak of `cycles` cycles broke of its promises (the run ended by itself with exit
// status 0 after all its cycles, at most 10001 names, memory and descriptors flat); empty
// when it kept them all.
std::vector<std::string> soakFaults(const SoakFigures& figures, std::size_t cycles);

} // namespace quellrec::reliability
