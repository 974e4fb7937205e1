#include "tools/lsf/plot/svg_plot.h"

#include "tools/lsf/plot/axis_ticks.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>
#include <limits>

namespace {

constexpr int pictureWidth = 960;
// With one panel per channel, more than three of them make the picture taller.
constexpr int pictureHeight = 540;
constexpr double plotLeft = 90;
constexpr double plotRight = 800;
constexpr double plotTop = 72;
constexpr double plotBottom = 470;
constexpr double plotWidth = plotRight - plotLeft;
constexpr double plotHeight = plotBottom - plotTop;
constexpr std::size_t columns = static_cast<std::size_t>(plotWidth);
// Records of at most this many samples get a dot at each one: a line through
// a single point is invisible, and through a few it hides where they are.
constexpr std::uint64_t dottedSamples = 50;

constexpr std::array colours{"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                             "#9467bd", "#8c564b", "#e377c2", "#17becf"};

// A channel keeps its colour in every picture, also when drawn alone.
const char* colourOf(const ChannelMeasurement& m) {
    return colours[(m.channel - 1) % colours.size()];
}

std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            // XML has no place for control characters.
            result += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return result;
}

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

// The points of one channel's line: every sample when they are few, else the
// lowest and highest value of every pixel column, in the order they occur.
std::string linePoints(const ChannelMeasurement& m, const Axes& axes) {
    std::string points;
    auto out = std::back_inserter(points);
    if (m.sampleCount <= 2 * columns) {
        eachPoint(m, axes,
                  [&](double x, double y) { fmt::format_to(out, "{:.1f},{:.1f} ", x, y); });
        return points;
    }
    struct Column {
        double low, high;
        std::uint64_t lowAt, highAt;
        bool used = false;
    };
    std::vector<Column> cells(columns);
    eachValue(m, [&](std::uint64_t i, double v) {
        if (!std::isfinite(v)) {
            return;
        }
        const double x = axes.x(m.timeOf(static_cast<std::int64_t>(i))) - plotLeft;
        const auto c = static_cast<std::size_t>(
            std::clamp(std::isfinite(x) ? x : 0.0, 0.0, static_cast<double>(columns - 1)));
        Column& cell = cells[c];
        if (!cell.used) {
            cell = {v, v, i, i, true};
        } else if (v < cell.low) {
            cell.low = v;
            cell.lowAt = i;
        } else if (v > cell.high) {
            cell.high = v;
            cell.highAt = i;
        }
    });
    for (std::size_t c = 0; c < columns; ++c) {
        const Column& cell = cells[c];
        if (!cell.used) {
            continue;
        }
        const double x = plotLeft + static_cast<double>(c) + 0.5;
        const bool lowFirst = cell.lowAt <= cell.highAt;
        fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.low : cell.high));
        if (cell.low != cell.high) {
            fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.high : cell.low));
        }
    }
    return points;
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

using SvgOut = std::back_insert_iterator<std::string>;

void drawGrid(SvgOut out, const Layout& layout, const Panel& panel) {
    const Axes& axes = panel.axes;
    fmt::format_to(out, "<g id=\"grid{}\" stroke=\"#dddddd\" stroke-width=\"1\">\n",
                   panel.idSuffix);
    for (const double t : layout.timeTicks.values) {
        const double x = axes.x(t / layout.timeUnit.factor);
        fmt::format_to(out, "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\"/>\n", x,
                       axes.top, axes.bottom);
    }
    for (const double v : panel.valueTicks.values) {
        const double y = axes.y(v / panel.valueUnit.factor);
        fmt::format_to(out, "<line x1=\"{1}\" y1=\"{0:.1f}\" x2=\"{2}\" y2=\"{0:.1f}\"/>\n", y,
                       plotLeft, plotRight);
    }
    fmt::format_to(out, "</g>\n");
}

// Below the lowest panel, for all of them.
void drawTimeAxis(SvgOut out, const Layout& layout) {
    const Axes& axes = layout.panels.back().axes;
    fmt::format_to(out, "<g id=\"time-axis\" text-anchor=\"middle\">\n");
    for (const double t : layout.timeTicks.values) {
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{}\">{}</text>\n",
                       axes.x(t / layout.timeUnit.factor), axes.bottom + 18,
                       tickText(t, layout.timeTicks));
    }
    fmt::format_to(out, "<text x=\"{}\" y=\"{}\">time from the trigger point ({}s)</text>\n</g>\n",
                   (plotLeft + plotRight) / 2, axes.bottom + 44, layout.timeUnit.prefix);
}

void drawValueAxis(SvgOut out, const Panel& panel) {
    const Axes& axes = panel.axes;
    fmt::format_to(out, "<g id=\"value-axis{}\" text-anchor=\"end\">\n", panel.idSuffix);
    for (const double v : panel.valueTicks.values) {
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\">{}</text>\n", plotLeft - 8,
                       axes.y(v / panel.valueUnit.factor) + 4, tickText(v, panel.valueTicks));
    }
    fmt::format_to(out,
                   "<text transform=\"translate({} {}) rotate(-90)\" text-anchor=\"middle\">"
                   "{} ({}V)</text>\n</g>\n",
                   plotLeft - 62, (axes.top + axes.bottom) / 2, panel.label,
                   panel.valueUnit.prefix);
}

// The dashed line at the trigger point, labelled above the topmost panel.
void drawTrigger(SvgOut out, const Panel& panel, bool labelled) {
    const Axes& axes = panel.axes;
    if (axes.time.low <= 0 && 0 <= axes.time.high) {
        fmt::format_to(out,
                       "<g id=\"trigger{0}\"><line x1=\"{1:.1f}\" y1=\"{2}\" x2=\"{1:.1f}\" "
                       "y2=\"{3}\" stroke=\"#888888\" stroke-dasharray=\"4 3\"/>",
                       panel.idSuffix, axes.x(0), axes.top, axes.bottom);
        if (labelled) {
            fmt::format_to(out,
                           "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\" font-size=\"11\" "
                           "fill=\"#666666\">trigger</text>",
                           axes.x(0), axes.top - 6);
        }
        fmt::format_to(out, "</g>\n");
    }
}

void drawWaveforms(SvgOut out, const Panel& panel) {
    const Axes& axes = panel.axes;
    const double height = axes.bottom - axes.top;
    fmt::format_to(out,
                   "<defs><clipPath id=\"plot-area{}\"><rect x=\"{}\" y=\"{}\" width=\"{}\" "
                   "height=\"{}\"/></clipPath></defs>\n",
                   panel.idSuffix, plotLeft, axes.top, plotWidth, height);
    fmt::format_to(out,
                   "<g id=\"waveforms{0}\" clip-path=\"url(#plot-area{0})\" fill=\"none\" "
                   "stroke-width=\"1.3\" stroke-linejoin=\"round\">\n",
                   panel.idSuffix);
    for (const ChannelMeasurement* m : panel.channels) {
        fmt::format_to(out,
                       "<polyline class=\"channel\" data-channel=\"{}\" stroke=\"{}\" "
                       "points=\"{}\"/>\n",
                       m->channel, colourOf(*m), linePoints(*m, axes));
    }
    fmt::format_to(out, "</g>\n");
    fmt::format_to(out,
                   "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" "
                   "stroke=\"#333333\"/>\n",
                   plotLeft, axes.top, plotWidth, height);
    // Unclipped, so that the dots of the first and last sample, on the
    // frame, show whole.
    fmt::format_to(out, "<g id=\"samples{}\">\n", panel.idSuffix);
    for (const ChannelMeasurement* m : panel.channels) {
        if (m->sampleCount <= dottedSamples) {
            eachPoint(*m, axes, [&](double x, double y) {
                fmt::format_to(out,
                               "<circle class=\"sample\" data-channel=\"{}\" cx=\"{:.1f}\" "
                               "cy=\"{:.1f}\" r=\"3\" fill=\"{}\"/>\n",
                               m->channel, x, y, colourOf(*m));
            });
        }
    }
    fmt::format_to(out, "</g>\n");
}

void drawLegend(SvgOut out, const MeasurementFile& file) {
    fmt::format_to(out, "<g id=\"legend\">\n");
    double y = plotTop + 14;
    for (const ChannelMeasurement& m : file.channels) {
        fmt::format_to(out,
                       "<line x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\" stroke=\"{3}\" "
                       "stroke-width=\"3\"/><text x=\"{4}\" y=\"{5}\">channel {6}</text>\n",
                       plotRight + 20, y, plotRight + 44, colourOf(m), plotRight + 52, y + 4,
                       m.channel);
        // On a line of its own: the legend is narrow.
        if (m.sampleCount == 0) {
            y += 16;
            fmt::format_to(out,
                           "<text x=\"{}\" y=\"{}\" font-size=\"11\" fill=\"#666666\">"
                           "(no samples)</text>\n",
                           plotRight + 52, y + 4);
        }
        y += 24;
    }
    fmt::format_to(out, "</g>\n");
}

} // namespace

std::string plotSvg(const MeasurementFile& file, const std::string& serial) {
    if (std::all_of(file.channels.begin(), file.channels.end(),
                    [](const ChannelMeasurement& m) { return m.sampleCount == 0; })) {
        throw ToolError(
            file.selected
                ? fmt::format("{}: channel {} holds no samples, so there is nothing to plot",
                              file.path, *file.selected)
                : fmt::format("{}: no channel holds any sample, so there is nothing to plot",
                              file.path));
    }
    const Layout layout = layoutFor(file);

    std::string svg;
    auto out = std::back_inserter(svg);
    const std::string title = fmt::format("Measurement {} · instrument serial number {}",
                                          file.time.empty() ? "(time unknown)" : file.time,
                                          serial.empty() ? "unknown" : serial);
    fmt::format_to(out,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
                   "viewBox=\"0 0 {0} {1}\" font-family=\"DejaVu Sans, sans-serif\" "
                   "font-size=\"13\">\n"
                   "<title>{2}</title>\n"
                   "<rect width=\"{0}\" height=\"{1}\" fill=\"white\"/>\n"
                   "<text id=\"heading\" x=\"{3}\" y=\"32\" text-anchor=\"middle\" "
                   "font-size=\"16\" font-weight=\"bold\">{2}</text>\n"
                   "<text id=\"file\" x=\"{3}\" y=\"50\" text-anchor=\"middle\" "
                   "font-size=\"11\" fill=\"#666666\">{4}</text>\n",
                   pictureWidth, layout.height, escaped(title), (plotLeft + plotRight) / 2,
                   escaped(std::filesystem::path(file.path).filename().string()));

    // The single axis keeps the time axis beside its grid; panels share it.
    if (layout.panelled) {
        drawTimeAxis(out, layout);
    }
    for (std::size_t i = 0; i < layout.panels.size(); ++i) {
        const Panel& panel = layout.panels[i];
        if (layout.panelled) {
            fmt::format_to(out, "<g id=\"panel{}\" class=\"panel\" data-channel=\"{}\">\n",
                           panel.idSuffix, panel.channels.front()->channel);
        }
        drawGrid(out, layout, panel);
        if (!layout.panelled) {
            drawTimeAxis(out, layout);
        }
        drawValueAxis(out, panel);
        drawTrigger(out, panel, i == 0);
        drawWaveforms(out, panel);
        if (layout.panelled) {
            fmt::format_to(out, "</g>\n");
        }
    }
    drawLegend(out, file);
    fmt::format_to(out, "</svg>\n");
    return svg;
}
