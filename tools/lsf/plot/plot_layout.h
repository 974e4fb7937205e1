#pragma once

#include "tools/lsf/files/measurement.h"
#include "tools/lsf/plot/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// Where everything of a plot goes: the picture's size, the time span of the
// records, and one or more panels, each a value axis with its channels.

inline constexpr int pictureWidth = 960;
// With one panel per channel, more than three of them make the picture taller.
inline constexpr int pictureHeight = 540;
inline constexpr double plotLeft = 90;
inline constexpr double plotRight = 800;
inline constexpr double plotTop = 72;
inline constexpr double plotBottom = 470;
inline constexpr double plotWidth = plotRight - plotLeft;
inline constexpr double plotHeight = plotBottom - plotTop;
// One pixel column each: a long record is drawn as the lowest and highest
// value of each.
inline constexpr std::size_t columns = static_cast<std::size_t>(plotWidth);

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// Walks a channel's values in blocks, so that no record is held twice.
template <class Visit>
void eachValue(const ChannelMeasurement& m, Visit visit) {
    std::vector<double> block(65536);
    for (std::uint64_t first = 0; first < m.sampleCount; first += block.size()) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), m.sampleCount - first));
        m.values(first, std::span(block).first(n));
        for (std::size_t i = 0; i < n; ++i) {
            visit(first + i, block[i]);
        }
    }
}

struct Axes {
    Range time;
    Range value;
    // The value axis runs from `bottom` (lowest) up to `top` (highest).
    double top = plotTop;
    double bottom = plotBottom;
    double x(double t) const {
        return plotLeft + (t - time.low) / (time.high - time.low) * plotWidth;
    }
    double y(double v) const {
        return bottom - (v - value.low) / (value.high - value.low) * (bottom - top);
    }
};

// Calls `visit` with the picture's x and y of every sample of finite value.
template <class Visit>
void eachPoint(const ChannelMeasurement& m, const Axes& axes, Visit visit) {
    eachValue(m, [&](std::uint64_t i, double v) {
        if (std::isfinite(v)) {
            visit(axes.x(m.timeOf(static_cast<std::int64_t>(i))), axes.y(v));
        }
    });
}

// One value axis and the channels drawn on it. A picture has one such panel
// for all channels, or one per channel when their ranges differ too much to
// share an axis.
struct Panel {
    Axes axes;
    UnitScale valueUnit{1, ""};
    AxisTicks valueTicks;
    std::vector<const ChannelMeasurement*> channels;
    // What the value axis is labelled with, before its unit.
    std::string label = "value";
    // Keeps the ids of the panels' elements apart: "" for the single axis,
    // "-chN" for the panel of channel N.
    std::string idSuffix;
};

// The axes of the picture: the time span of all records, each panel's
// values widened to round ticks, and the unit prefixes that keep tick texts
// short.
struct Layout {
    Range time;
    UnitScale timeUnit{1, ""};
    AxisTicks timeTicks;
    std::vector<Panel> panels;
    bool panelled = false;
    int height = pictureHeight;
};

// Gives a range that is a single value, or too narrow for its numbers,
// some room around it.
void widen(Range& range);

// The panel's value axis for the values its range holds (none: -1 to 1):
// widened, with a margin, its ends on round ticks as many as fit its height,
// and the unit prefix that keeps the tick texts short.
void fitValueAxis(Panel& panel);

// The axes for the channels of the file that hold samples (at least one).
Layout layoutFor(const MeasurementFile& file);

} // namespace quellrec::tools::lsf
