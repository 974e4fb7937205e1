#include "tools/lsf/plot/plot_layout.h"

#include <fmt/format.h>

namespace quellrec::tools::lsf {

namespace {

// Channels whose full scales differ by more than this get a panel each:
// beside a channel ten times its range, a waveform would be a flat line.
constexpr double sharedAxisRatio = 10;
constexpr double panelGap = 16;
// Below this, a panel's waveform and its ticks get too cramped; the picture
// grows instead.
constexpr double minimumPanelHeight = 120;

// The largest value the channel's measurement can hold, from its stored
// bounds: the same for every record of unchanged settings, whatever the
// signal did.
double fullScale(const ChannelMeasurement& m) {
    return std::max(std::abs(m.valueMin), std::abs(m.valueMax));
}

bool needsPanels(const std::vector<const ChannelMeasurement*>& drawn) {
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0;
    for (const ChannelMeasurement* m : drawn) {
        smallest = std::min(smallest, fullScale(*m));
        largest = std::max(largest, fullScale(*m));
    }
    return largest > sharedAxisRatio * smallest;
}

void layoutTime(Layout& layout, const std::vector<const ChannelMeasurement*>& drawn) {
    Range& time = layout.time;
    // The first and last sample of each record.
    for (const ChannelMeasurement* m : drawn) {
        time.add(m->timeOf(0));
        time.add(m->timeOf(static_cast<std::int64_t>(m->sampleCount - 1)));
    }
    widen(time);
    UnitScale& timeUnit = layout.timeUnit;
    timeUnit = unitScaleFor(std::max(std::abs(time.low), std::abs(time.high)));
    AxisTicks& timeTicks = layout.timeTicks;
    timeTicks = axisTicks(time.low * timeUnit.factor, time.high * timeUnit.factor, 10);
    // A record usually ends one sample short of a round time; the axis then
    // reaches that tick, but no further, so that the waveform fills it.
    const double timeSpan = time.high - time.low;
    const double roundEnd = roundUp(time.high * timeUnit.factor, timeTicks.step);
    if ((roundEnd / timeUnit.factor - time.high) < 0.02 * timeSpan) {
        time.high = roundEnd / timeUnit.factor;
        timeTicks = axisTicks(time.low * timeUnit.factor, time.high * timeUnit.factor, 10);
    }
}

void layoutValues(Panel& panel) {
    Range& value = panel.axes.value;
    for (const ChannelMeasurement* m : panel.channels) {
        eachValue(*m, [&](std::uint64_t, double v) {
            if (std::isfinite(v)) {
                value.add(v);
            }
        });
    }
    fitValueAxis(panel);
}

} // namespace

// An axis needs a span that its numbers can resolve: a single value, or
// values too close for their size, get some room around them.
void widen(Range& range) {
    const double size = std::max(std::abs(range.low), std::abs(range.high));
    if (range.high - range.low > size * 1e-9) {
        return;
    }
    const double middle = range.low / 2 + range.high / 2;
    const double pad = size > 0 ? size * 0.1 : 1;
    range = {middle - pad, middle + pad};
}

void fitValueAxis(Panel& panel) {
    Range& value = panel.axes.value;
    if (!std::isfinite(value.low)) {
        value = {-1, 1};
    }
    widen(value);
    // As many ticks as fit the panel's height, 8 on the full plot.
    const double height = panel.axes.bottom - panel.axes.top;
    const int wanted = std::max(3, static_cast<int>(std::lround(8 * height / plotHeight)));
    // The value axis ends on ticks, with the waveform clear of the frame.
    const double margin = (value.high - value.low) * 0.04;
    value = {value.low - margin, value.high + margin};
    UnitScale& valueUnit = panel.valueUnit;
    valueUnit = unitScaleFor(std::max(std::abs(value.low), std::abs(value.high)));
    AxisTicks& valueTicks = panel.valueTicks;
    valueTicks = axisTicks(value.low * valueUnit.factor, value.high * valueUnit.factor, wanted);
    value = {roundDown(value.low * valueUnit.factor, valueTicks.step) / valueUnit.factor,
             roundUp(value.high * valueUnit.factor, valueTicks.step) / valueUnit.factor};
    valueTicks = axisTicks(value.low * valueUnit.factor, value.high * valueUnit.factor, wanted);
}

Layout layoutFor(const MeasurementFile& file) {
    Layout layout;
    std::vector<const ChannelMeasurement*> drawn;
    for (const ChannelMeasurement& m : file.channels) {
        // A record of no samples has no time and no values.
        if (m.sampleCount > 0) {
            drawn.push_back(&m);
        }
    }
    layoutTime(layout, drawn);
    layout.panelled = drawn.size() > 1 && needsPanels(drawn);
    if (!layout.panelled) {
        layout.panels.resize(1);
        layout.panels[0].channels = drawn;
    } else {
        const auto count = static_cast<double>(drawn.size());
        const double panelHeight =
            std::max(minimumPanelHeight, std::floor((plotHeight - panelGap * (count - 1)) / count));
        double top = plotTop;
        for (const ChannelMeasurement* m : drawn) {
            Panel& panel = layout.panels.emplace_back();
            panel.channels = {m};
            panel.label = fmt::format("channel {}", m->channel);
            panel.idSuffix = fmt::format("-ch{}", m->channel);
            panel.axes.top = top;
            panel.axes.bottom = top + panelHeight;
            top += panelHeight + panelGap;
        }
        layout.height = static_cast<int>(
            std::lround(layout.panels.back().axes.bottom + (pictureHeight - plotBottom)));
    }
    for (Panel& panel : layout.panels) {
        panel.axes.time = layout.time;
        layoutValues(panel);
    }
    return layout;
}

} // namespace quellrec::tools::lsf
