#pragma once

#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// Tick marks of one plot axis at round values: steps of 1, 2 or 5 times a
// power of ten, about `wanted` of them over the span.
struct AxisTicks {
    double step = 1;
    std::vector<double> values;
    // Fraction digits that tell the ticks apart.
    int decimals = 0;
};

// The ticks within [low, high]; none when that is no finite span.
AxisTicks axisTicks(double low, double high, int wanted);

// The round value at or below / at or above `value` on a grid of `step`.
double roundDown(double value, double step);
double roundUp(double value, double step);

// A tick's text with the ticks' decimals; never "-0".
std::string tickText(double value, const AxisTicks& ticks);

// A unit prefix that makes values of this size readable.
struct UnitScale {
    double factor;      // shown value = value * factor
    const char* prefix; // "", "m", "µ" or "n"
};
UnitScale unitScaleFor(double largest);

} // namespace quellrec::tools::lsf
