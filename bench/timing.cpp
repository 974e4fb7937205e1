/*
 * Reduces measured times to medians, so that one slow round or run hardly moves a figure.
 * summarize makes one steady-state figure per run and keeps them in the order given; pairedRatio
 * then divides two variants' figures index by index, so both must come from runs listed in the
 * same order of repetitions. Input that is empty, too short or unequal in length throws
 * logic_error.
 */
#include "bench/timing.h"

#include <algorithm>
#include <stdexcept>

namespace quellrec::bench {

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        throw std::logic_error("median of nothing");
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

RoundFigures summarize(const std::vector<std::vector<double>>& runs) {
    std::vector<double> firsts;
    std::vector<double> steadies;
    RoundFigures figures;
    for (const std::vector<double>& rounds : runs) {
        if (rounds.size() < 2) {
            throw std::logic_error("a run needs a first and a steady-state round");
        }
        firsts.push_back(rounds.front());
        // Rounds of {9, 2, 4, 3} put 9 in firsts and median(2, 4, 3) = 3 here.
        steadies.push_back(median(std::vector<double>(rounds.begin() + 1, rounds.end())));
        figures.rounds += rounds.size() - 1;
    }
    figures.runSteady = steadies;
    // With no runs at all, median throws here, before min_element's end iterator could be
    // dereferenced below.
    figures.first = median(firsts);
    figures.steady = median(steadies);
    figures.steadyLow = *std::min_element(steadies.begin(), steadies.end());
    figures.steadyHigh = *std::max_element(steadies.begin(), steadies.end());
    return figures;
}

double pairedRatio(const RoundFigures& a, const RoundFigures& b) {
    if (a.runSteady.size() != b.runSteady.size()) {
        throw std::logic_error("paired figures of different repetitions");
    }
    std::vector<double> ratios;
    for (std::size_t index = 0; index < a.runSteady.size(); ++index) {
        ratios.push_back(a.runSteady[index] / b.runSteady[index]);
    }
    return median(ratios);
}

} // namespace quellrec::bench
