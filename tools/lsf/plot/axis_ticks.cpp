#include "tools/lsf/plot/axis_ticks.h"

#include <cmath>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

AxisTicks axisTicks(double low, double high, int wanted) {
    AxisTicks ticks;
    const double rough = (high - low) / wanted;
    if (!std::isfinite(rough) || rough <= 0) {
        return ticks;
    }
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    const double nice = mantissa < 1.5 ? 1 : mantissa < 3.5 ? 2 : mantissa < 7.5 ? 5 : 10;
    ticks.step = nice * power;
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(ticks.step) + 1e-9)));
    // Counted from an integer multiple of the step, so that the values stay
    // on the grid instead of gathering rounding errors.
    const double firstIndex = std::ceil(low / ticks.step - 1e-9);
    const double lastIndex = std::floor(high / ticks.step + 1e-9);
    // Bounded, so that no span the numbers cannot resolve runs away.
    for (double i = firstIndex;
         i <= lastIndex && ticks.values.size() <= static_cast<std::size_t>(4 * wanted); ++i) {
        ticks.values.push_back(i * ticks.step);
    }
    return ticks;
}

double roundDown(double value, double step) {
    return std::floor(value / step + 1e-9) * step;
}

double roundUp(double value, double step) {
    return std::ceil(value / step - 1e-9) * step;
}

std::string tickText(double value, const AxisTicks& ticks) {
    if (std::abs(value) < ticks.step * 1e-6) {
        value = 0;
    }
    return fmt::format("{:.{}f}", value, ticks.decimals);
}

UnitScale unitScaleFor(double largest) {
    if (largest >= 1 || largest == 0) {
        return {1, ""};
    }
    if (largest >= 1e-3) {
        return {1e3, "m"};
    }
    if (largest >= 1e-6) {
        return {1e6, "µ"};
    }
    return {1e9, "n"};
}

} // namespace quellrec::tools::lsf
