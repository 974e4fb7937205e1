/*
 * Builds the whole picture of a measurement file as one SVG string. A file without samples is
 * refused first; then the layout is computed, and heading, panels and legend are appended in turn.
 * SVG paints in document order, so each panel draws its grid first and its waveforms over the
 * trigger line. The drawing functions share no state but the output string, and take their
 * geometry from the layout's panels and axes.
 */
#include "tools/lsf/plot/svg_plot.h"

#include "tools/lsf/plot/axis_ticks.h"
#include "tools/lsf/plot/plot_layout.h"
#include "tools/lsf/plot/svg_parts.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>

namespace quellrec::tools::lsf {

namespace {

// Records of at most this many samples get a dot at each one: a line through
// a single point is invisible, and through a few it hides where they are.
constexpr std::uint64_t dottedSamples = 50;

// A channel keeps its colour in every picture, also when drawn alone.
const char* colourOf(const ChannelMeasurement& m) {
    return channelColour(m.channel);
}

// The points of one channel's line: every sample when they are few, else the
// lowest and highest value of every pixel column, in the order they occur.
std::string linePoints(const ChannelMeasurement& m, const Axes& axes) {
    std::string points;
    auto out = std::back_inserter(points);
    // The reduced form below writes up to two points per column, so up to this count drawing every
    // sample costs no more and loses nothing.
    if (m.sampleCount <= 2 * columns) {
        eachPoint(m, axes,
                  [&](double x, double y) { fmt::format_to(out, "{:.1f},{:.1f} ", x, y); });
        return points;
    }
    // The extremes of one pixel column with the indices of the samples that gave them, needed to
    // draw the two in their order in time. An unused column has no meaningful values.
    struct Column {
        double low, high;
        std::uint64_t lowAt, highAt;
        bool used = false;
    };
    std::vector<Column> cells(columns);
    eachValue(m, [&](std::uint64_t i, double v) {
        // A NaN compares false both ways, so as the first value of a column it would stay its low
        // and high. Skipped samples leave no gap: the line joins their neighbours.
        if (!std::isfinite(v)) {
            return;
        }
        const double x = axes.x(m.timeOf(static_cast<std::int64_t>(i))) - plotLeft;
        // The clamp comes before the cast, since converting a NaN or a double out of range to an
        // integer is undefined. An x of 12.7 falls into column 12, one on the right edge into the
        // last column, and one that is not finite into column 0.
        const auto c = static_cast<std::size_t>(
            std::clamp(std::isfinite(x) ? x : 0.0, 0.0, static_cast<double>(columns - 1)));
        Column& cell = cells[c];
        // Low never exceeds high once a column is used, so a value can pass only one of them and
        // one branch is enough. The strict comparisons keep the earliest sample among equal
        // extremes.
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
        // The middle of the pixel column.
        const double x = plotLeft + static_cast<double>(c) + 0.5;
        // With the low at sample 700 and the high at 740 the low is written first, so the stroke
        // leaves the column on the side where the signal was later. The wrong order would add
        // false zigzags between columns.
        const bool lowFirst = cell.lowAt <= cell.highAt;
        fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.low : cell.high));
        // A column with one value, or with equal ones, needs a single point.
        if (cell.low != cell.high) {
            fmt::format_to(out, "{:.1f},{:.1f} ", x, axes.y(lowFirst ? cell.high : cell.low));
        }
    }
    return points;
}

void drawGrid(SvgOut out, const Layout& layout, const Panel& panel) {
    const Axes& axes = panel.axes;
    fmt::format_to(out, "<g id=\"grid{}\" stroke=\"#dddddd\" stroke-width=\"1\">\n",
                   panel.idSuffix);
    for (const double t : layout.timeTicks.values) {
        // Time ticks are in the displayed unit too, and are divided back before the axes place
        // them.
        const double x = axes.x(t / layout.timeUnit.factor);
        fmt::format_to(out, "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\"/>\n", x,
                       axes.top, axes.bottom);
    }
    drawValueGridLines(out, panel);
    fmt::format_to(out, "</g>\n");
}

// Below the lowest panel, for all of them.
void drawTimeAxis(SvgOut out, const Layout& layout) {
    // All panels share the time scale, so the last one serves for the x positions as well as for
    // the bottom edge. The layout must hold at least one panel.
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

// The dashed line at the trigger point, labelled above the topmost panel.
void drawTrigger(SvgOut out, const Panel& panel, bool labelled) {
    const Axes& axes = panel.axes;
    // A record that starts after the trigger or ends before it has no zero on its time axis, and
    // gets neither line nor group.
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
    // Ids count for the whole SVG document, so the clip path carries the panel's suffix; with a
    // shared id, panels would be clipped to the wrong rectangle.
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
    // The frame follows the waveforms, so that it covers the line ends cut off at the plot's edge.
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
    // The height of the current entry's line sample; texts sit 4 lower to look centred on it.
    double y = plotTop + 14;
    for (const ChannelMeasurement& m : file.channels) {
        fmt::format_to(out,
                       "<line x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\" stroke=\"{3}\" "
                       "stroke-width=\"3\"/><text x=\"{4}\" y=\"{5}\">channel {6}</text>\n",
                       plotRight + 20, y, plotRight + 44, colourOf(m), plotRight + 52, y + 4,
                       m.channel);
        // On a line of its own: the legend is narrow.
        if (m.sampleCount == 0) {
            // An entry normally moves the next one down by 24, one without samples by 16 + 24 =
            // 40.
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

// A picture needs a sample to draw.
void requireSamples(const MeasurementFile& file) {
    // all_of is also true for an empty list, so a file without channels is refused here too.
    if (std::all_of(file.channels.begin(), file.channels.end(),
                    [](const ChannelMeasurement& m) { return m.sampleCount == 0; })) {
        throw ToolError(
            file.selected
                ? fmt::format("{}: channel {} holds no samples, so there is nothing to plot",
                              file.path, *file.selected)
                : fmt::format("{}: no channel holds any sample, so there is nothing to plot",
                              file.path));
    }
}

// The SVG element with the picture's size, a white background, the title
// and the file name below it.
void drawHeading(SvgOut out, const Layout& layout, const MeasurementFile& file,
                 const std::string& serial) {
    // The middle dot is a multi-byte UTF-8 character, which the escaping passes through unchanged.
    const std::string title = fmt::format("Measurement {} · instrument serial number {}",
                                          file.time.empty() ? "(time unknown)" : file.time,
                                          serial.empty() ? "unknown" : serial);
    // Only the last part of the path is shown, without its directories.
    drawPictureStart(out, layout.height, title, "file",
                     std::filesystem::path(file.path).filename().string());
}

// Each panel's grid, value axis, trigger line and waveforms. The single axis
// keeps the time axis beside its grid; panels share one, drawn first.
void drawPanels(SvgOut out, const Layout& layout) {
    if (layout.panelled) {
        drawTimeAxis(out, layout);
    }
    for (std::size_t i = 0; i < layout.panels.size(); ++i) {
        const Panel& panel = layout.panels[i];
        if (layout.panelled) {
            // In the panelled layout the panel is named after its first channel, so its channel
            // list must not be empty.
            fmt::format_to(out, "<g id=\"panel{}\" class=\"panel\" data-channel=\"{}\">\n",
                           panel.idSuffix, panel.channels.front()->channel);
        }
        drawGrid(out, layout, panel);
        if (!layout.panelled) {
            drawTimeAxis(out, layout);
        }
        drawValueAxis(out, panel);
        // Only the topmost panel carries the word "trigger"; the others get the bare line.
        drawTrigger(out, panel, i == 0);
        drawWaveforms(out, panel);
        if (layout.panelled) {
            fmt::format_to(out, "</g>\n");
        }
    }
}

} // namespace

std::string plotSvg(const MeasurementFile& file, const std::string& serial) {
    // This comes before the layout, so that everything after it can count on at least one channel
    // with a sample.
    requireSamples(file);
    const Layout layout = layoutFor(file);
    std::string svg;
    // Copies of this iterator all append to the same string, so the helpers can take it by value
    // and still write one after the other.
    auto out = std::back_inserter(svg);
    drawHeading(out, layout, file, serial);
    drawPanels(out, layout);
    drawLegend(out, file);
    // Closes the element that drawPictureStart opened.
    fmt::format_to(out, "</svg>\n");
    return svg;
}

} // namespace quellrec::tools::lsf
