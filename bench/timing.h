#pragma once

#include <chrono>
#include <vector>

namespace quellrec::bench {

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start);

// One variant's rounds (cycles) of several runs: the first round of each run apart, the
// others as the steady state.
struct RoundFigures {
    double first = 0;     // median over the runs of their first round
    double steady = 0;    // median over the runs of each run's steady-state median
    double steadyLow = 0; // the lowest and highest of the runs' steady-state medians
    double steadyHigh = 0;
    std::size_t rounds = 0;        // steady-state rounds in all
    std::vector<double> runSteady; // each run's steady-state median, in run order
};

double median(std::vector<double> values);

// `runs` holds each run's round times in order; a run needs at least two rounds.
RoundFigures summarize(const std::vector<std::vector<double>>& runs);

// The median of the ratios of `a`'s and `b`'s steady states run by run: runs of the same
// repetition are paired, so a drift of the machine's speed cancels.
double pairedRatio(const RoundFigures& a, const RoundFigures& b);

} // namespace quellrec::bench
