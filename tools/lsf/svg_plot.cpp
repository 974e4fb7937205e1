/*
 * Draws a measurement file as a complete SVG picture and returns it as one string, with a line per
 * channel over shared time and value axes. A first pass over the samples fixes the axes, units and
 * ticks; only then can times and volts be turned into picture coordinates, so the layout must be
 * finished before anything is written. A second pass writes the lines, thinned to the pixel
 * columns for long records, and a third adds dots to short ones. Samples are fetched in blocks on
 * each pass, and values that are not finite are left out of both the axes and the drawing.
 */
#include "tools/lsf/svg_plot.h"

#include "tools/lsf/axis_ticks.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>
#include <limits>

namespace {

// The picture's size and the plot's frame in SVG units, with y growing downwards. The 160 units to
// the right of the frame hold the legend, the 90 to its left the value axis texts.
constexpr int width = 960;
constexpr int height = 540;
constexpr double plotLeft = 90;
constexpr double plotRight = 800;
constexpr double plotTop = 72;
constexpr double plotBottom = 470;
constexpr double plotWidth = plotRight - plotLeft;
constexpr double plotHeight = plotBottom - plotTop;
// One column per horizontal unit of the plot, 710 here. The cast drops a fraction, so the plot's
// width should stay a whole number.
constexpr std::size_t columns = static_cast<std::size_t>(plotWidth);
// Records of at most this many samples get a dot at each one: a line through
// a single point is invisible, and through a few it hides where they are.
constexpr std::uint64_t dottedSamples = 50;

// Picked by channel number, so changing the order changes the colour of existing channels.
constexpr std::array colours{"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                             "#9467bd", "#8c564b", "#e377c2", "#17becf"};

// A channel keeps its colour in every picture, also when drawn alone.
const char* colourOf(const ChannelMeasurement& m) {
    // Channel 1 takes the first colour and channel 8 the last; channel 9 starts again with the
    // first.
    return colours[(m.channel - 1) % colours.size()];
}

// Makes text fit for XML element content and for attributes in double quotes. The cast to unsigned
// char in the default case matters: where char is signed, the bytes of a UTF-8 character beyond
// ASCII are negative and would otherwise count as control characters and turn into question marks.
// Tabs and line breaks are replaced too.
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

// Starts out empty, with low above high, so that the first value added becomes both ends. Until
// then both ends are infinite and must not reach the axis arithmetic.
struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // A NaN leaves both ends as they are, since its comparisons are false, but an infinity would
    // be taken; callers with sample values filter those first.
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// Walks a channel's values in blocks, so that no record is held twice.
template <class Visit>
void eachValue(const ChannelMeasurement& m, Visit visit) {
    // The buffer bounds the memory at 65536 doubles however long the record is. Visits come in
    // rising sample order, on which linePoints relies to tell which extreme came first.
    std::vector<double> block(65536);
    for (std::uint64_t first = 0; first < m.sampleCount; first += block.size()) {
        // The last block is usually shorter: 70000 samples give one block of 65536 and one of
        // 4464.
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
    // The limit is relative to the larger magnitude, so it works for microvolts as for kilovolts.
    // Both ends must be finite here.
    const double size = std::max(std::abs(range.low), std::abs(range.high));
    if (range.high - range.low > size * 1e-9) {
        return;
    }
    // Halving before adding keeps the sum of two huge values from overflowing.
    const double middle = range.low / 2 + range.high / 2;
    // A constant 5 gets a pad of 0.5 and the range 4.5 to 5.5; a constant 0 has no size to go by
    // and gets -1 to 1.
    const double pad = size > 0 ? size * 0.1 : 1;
    range = {middle - pad, middle + pad};
}

// Maps seconds and volts linearly onto the plot's frame. Both ranges must have a span above zero,
// or the divisions fail; layoutFor sees to that through widen.
struct Axes {
    Range time;
    Range value;
    double x(double t) const {
        return plotLeft + (t - time.low) / (time.high - time.low) * plotWidth;
    }
    // Subtracts from the bottom edge because SVG's y grows downwards: the lowest value lands on
    // 470, the highest on 72.
    double y(double v) const {
        return plotBottom - (v - value.low) / (value.high - value.low) * plotHeight;
    }
};

// Calls `visit` with the picture's x and y of every sample of finite value.
template <class Visit>
void eachPoint(const ChannelMeasurement& m, const Axes& axes, Visit visit) {
    // A skipped sample leaves no gap in a line: the polyline joins its finite neighbours directly.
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
    // The iterator only refers to the string, so copies of it, as fmt takes them, all append to
    // the same text.
    auto out = std::back_inserter(points);
    // Up to 1420 samples are written as they are. Thinning yields at most two points per column,
    // so a longer record never gives more than that either.
    if (m.sampleCount <= 2 * columns) {
        eachPoint(m, axes,
                  [&](double x, double y) { fmt::format_to(out, "{:.1f},{:.1f} ", x, y); });
        return points;
    }
    // The extremes of the samples that fall into one pixel column, with the index of each one's
    // first occurrence. The other members mean nothing until used is set.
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
        // The sample at the axis end has x = 710, one past the last column, and is clamped into
        // column 709. The check for a finite x comes first because converting a NaN to an integer
        // is undefined.
        const auto c = static_cast<std::size_t>(
            std::clamp(std::isfinite(x) ? x : 0.0, 0.0, static_cast<double>(columns - 1)));
        Column& cell = cells[c];
        if (!cell.used) {
            // The first value is both extremes, so low never exceeds high afterwards and a later
            // value can replace at most one of them.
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
        // The middle of the column; both extremes share it and so draw a vertical stroke.
        const double x = plotLeft + static_cast<double>(c) + 0.5;
        // Keeping the order of occurrence lets the line enter and leave the column on the right
        // side: a rising edge goes low then high, a falling one high then low.
        const bool lowFirst = cell.lowAt <= cell.highAt;
        fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.low : cell.high));
        // A column of one value needs a single point.
        if (cell.low != cell.high) {
            fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.high : cell.low));
        }
    }
    return points;
}

// The axes of the picture: the time span of all records, the values' span
// widened to round ticks, and the unit prefixes that keep tick texts short.
struct Layout {
    Axes axes;
    UnitScale timeUnit{1, ""};
    AxisTicks timeTicks;
    UnitScale valueUnit{1, ""};
    AxisTicks valueTicks;
};

// Expects at least one channel with samples, which plotSvg checks beforehand; otherwise the time
// range would stay infinite.
Layout layoutFor(const MeasurementFile& file) {
    Layout layout;
    Axes& axes = layout.axes;
    for (const ChannelMeasurement& m : file.channels) {
        // The first and last sample; a record of none has no time.
        if (m.sampleCount == 0) {
            continue;
        }
        axes.time.add(m.timeOf(0));
        axes.time.add(m.timeOf(static_cast<std::int64_t>(m.sampleCount - 1)));
        eachValue(m, [&](std::uint64_t, double v) {
            if (std::isfinite(v)) {
                axes.value.add(v);
            }
        });
    }
    widen(axes.time);
    // No channel had a finite value. This has to come before widen, which cannot work on infinite
    // ends.
    if (!std::isfinite(axes.value.low)) {
        axes.value = {-1, 1};
    }
    widen(axes.value);
    UnitScale& timeUnit = layout.timeUnit;
    timeUnit = unitScaleFor(std::max(std::abs(axes.time.low), std::abs(axes.time.high)));
    AxisTicks& timeTicks = layout.timeTicks;
    // Ticks are in displayed units, that is seconds times the factor, while the axes stay in
    // seconds. With a factor of 1000, a tick at 5 stands for 0.005 s.
    timeTicks = axisTicks(axes.time.low * timeUnit.factor, axes.time.high * timeUnit.factor, 10);
    // A record usually ends one sample short of a round time; the axis then
    // reaches that tick, but no further, so that the waveform fills it.
    const double timeSpan = axes.time.high - axes.time.low;
    const double roundEnd = roundUp(axes.time.high * timeUnit.factor, timeTicks.step);
    // For a record from 0 to 0.999 s with a step of 0.1 and a factor of 1, the next tick is 0.001
    // away, less than 2 % of the span, so the axis ends at 1. A record ending at 0.95 is 0.05
    // short and keeps its own end. The ticks are made anew for the longer axis.
    if ((roundEnd / timeUnit.factor - axes.time.high) < 0.02 * timeSpan) {
        axes.time.high = roundEnd / timeUnit.factor;
        timeTicks =
            axisTicks(axes.time.low * timeUnit.factor, axes.time.high * timeUnit.factor, 10);
    }
    // The value axis ends on ticks, with the waveform clear of the frame.
    const double margin = (axes.value.high - axes.value.low) * 0.04;
    // The margin goes in before the unit and the step are chosen, so that both suit the enlarged
    // range.
    axes.value = {axes.value.low - margin, axes.value.high + margin};
    UnitScale& valueUnit = layout.valueUnit;
    valueUnit = unitScaleFor(std::max(std::abs(axes.value.low), std::abs(axes.value.high)));
    AxisTicks& valueTicks = layout.valueTicks;
    valueTicks =
        axisTicks(axes.value.low * valueUnit.factor, axes.value.high * valueUnit.factor, 8);
    // Rounds outwards in displayed units and converts back to volts. With a step of 0.5 and a
    // factor of 1, values from -0.9 to 0.9 become -0.972 to 0.972 with the margin, then -1 to 1.
    // The ticks are then made again to cover the final range.
    axes.value = {roundDown(axes.value.low * valueUnit.factor, valueTicks.step) / valueUnit.factor,
                  roundUp(axes.value.high * valueUnit.factor, valueTicks.step) / valueUnit.factor};
    valueTicks =
        axisTicks(axes.value.low * valueUnit.factor, axes.value.high * valueUnit.factor, 8);
    return layout;
}

} // namespace

std::string plotSvg(const MeasurementFile& file, const std::string& serial) {
    // Also true for a file without any channel. One channel with samples is enough to go on; the
    // empty ones then appear in the legend only.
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
    const Axes& axes = layout.axes;
    const UnitScale& timeUnit = layout.timeUnit;
    const AxisTicks& timeTicks = layout.timeTicks;
    const UnitScale& valueUnit = layout.valueUnit;
    const AxisTicks& valueTicks = layout.valueTicks;

    std::string svg;
    auto out = std::back_inserter(svg);
    const std::string title = fmt::format("Measurement {} · instrument serial number {}",
                                          file.time.empty() ? "(time unknown)" : file.time,
                                          serial.empty() ? "unknown" : serial);
    // The title and the file name come from outside and are escaped before they go in. Only the
    // name of the file is shown, not its directory.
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
                   width, height, escaped(title), (plotLeft + plotRight) / 2,
                   escaped(std::filesystem::path(file.path).filename().string()));

    // SVG paints in document order, so the grid comes first to lie beneath the waveforms, and the
    // frame and dots follow them.
    fmt::format_to(out, "<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n");
    for (const double t : timeTicks.values) {
        // Ticks are divided by the factor to get back to the axes' seconds; tickText below takes
        // them undivided.
        const double x = axes.x(t / timeUnit.factor);
        fmt::format_to(out, "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\"/>\n", x,
                       plotTop, plotBottom);
    }
    for (const double v : valueTicks.values) {
        const double y = axes.y(v / valueUnit.factor);
        fmt::format_to(out, "<line x1=\"{1}\" y1=\"{0:.1f}\" x2=\"{2}\" y2=\"{0:.1f}\"/>\n", y,
                       plotLeft, plotRight);
    }
    fmt::format_to(out, "</g>\n");

    fmt::format_to(out, "<g id=\"time-axis\" text-anchor=\"middle\">\n");
    for (const double t : timeTicks.values) {
        fmt::format_to(out, "<text x=\"{:.1f}\" y=\"{}\">{}</text>\n", axes.x(t / timeUnit.factor),
                       plotBottom + 18, tickText(t, timeTicks));
    }
    fmt::format_to(out, "<text x=\"{}\" y=\"{}\">time from the trigger point ({}s)</text>\n</g>\n",
                   (plotLeft + plotRight) / 2, plotBottom + 44, timeUnit.prefix);
    fmt::format_to(out, "<g id=\"value-axis\" text-anchor=\"end\">\n");
    for (const double v : valueTicks.values) {
        // Text is placed by its baseline, so the 4 units downwards centre the number on its grid
        // line.
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\">{}</text>\n", plotLeft - 8,
                       axes.y(v / valueUnit.factor) + 4, tickText(v, valueTicks));
    }
    fmt::format_to(out,
                   "<text transform=\"translate({} {}) rotate(-90)\" text-anchor=\"middle\">"
                   "value ({}V)</text>\n</g>\n",
                   plotLeft - 62, (plotTop + plotBottom) / 2, valueUnit.prefix);

    // Time zero is the trigger point; a record that lies wholly before or after it gets no line.
    if (axes.time.low <= 0 && 0 <= axes.time.high) {
        fmt::format_to(out,
                       "<g id=\"trigger\"><line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" "
                       "y2=\"{2}\" stroke=\"#888888\" stroke-dasharray=\"4 3\"/>"
                       "<text x=\"{0:.1f}\" y=\"{3}\" text-anchor=\"middle\" font-size=\"11\" "
                       "fill=\"#666666\">trigger</text></g>\n",
                       axes.x(0), plotTop, plotBottom, plotTop - 6);
    }

    fmt::format_to(out,
                   "<defs><clipPath id=\"plot-area\"><rect x=\"{}\" y=\"{}\" width=\"{}\" "
                   "height=\"{}\"/></clipPath></defs>\n",
                   plotLeft, plotTop, plotWidth, plotHeight);
    fmt::format_to(out, "<g id=\"waveforms\" clip-path=\"url(#plot-area)\" fill=\"none\" "
                        "stroke-width=\"1.3\" stroke-linejoin=\"round\">\n");
    for (const ChannelMeasurement& m : file.channels) {
        if (m.sampleCount == 0) {
            continue;
        }
        fmt::format_to(out,
                       "<polyline class=\"channel\" data-channel=\"{}\" stroke=\"{}\" "
                       "points=\"{}\"/>\n",
                       m.channel, colourOf(m), linePoints(m, axes));
    }
    fmt::format_to(out, "</g>\n");
    fmt::format_to(out,
                   "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" "
                   "stroke=\"#333333\"/>\n",
                   plotLeft, plotTop, plotWidth, plotHeight);
    // Unclipped, so that the dots of the first and last sample, on the
    // frame, show whole.
    fmt::format_to(out, "<g id=\"samples\">\n");
    for (const ChannelMeasurement& m : file.channels) {
        if (m.sampleCount > 0 && m.sampleCount <= dottedSamples) {
            // A file with one sample at time 0 has its time axis widened to -1 to 1, so its dot
            // sits in the middle, where the polyline of one point shows nothing.
            eachPoint(m, axes, [&](double x, double y) {
                fmt::format_to(out,
                               "<circle class=\"sample\" data-channel=\"{}\" cx=\"{:.1f}\" "
                               "cy=\"{:.1f}\" r=\"3\" fill=\"{}\"/>\n",
                               m.channel, x, y, colourOf(m));
            });
        }
    }
    fmt::format_to(out, "</g>\n");

    fmt::format_to(out, "<g id=\"legend\">\n");
    double y = plotTop + 14;
    // Lists empty channels too, so that the reader sees they were in the file. Such an entry takes
    // 40 units of height instead of 24.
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
    fmt::format_to(out, "</g>\n</svg>\n");
    return svg;
}
