/*
 * Appends the SVG fragments that the pictures have in common to a string held by the caller,
 * reached through the output iterator. Grid lines and tick texts find their height by the same
 * conversion through the panel's axes, so each text stands at its line. Text from outside goes
 * through the escaping function only in the picture's start, which also leaves the svg element
 * open for what follows.
 */
#include "tools/lsf/plot/svg_parts.h"

#include <array>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

namespace {

constexpr std::array colours{"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                             "#9467bd", "#8c564b", "#e377c2", "#17becf"};

} // namespace

const char* channelColour(std::uint32_t channel) {
    // Channel 1 takes index 0 and channel 8 index 7; channel 9 starts again at index 0.
    return colours[(channel - 1) % colours.size()];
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
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
        // count as below 0x20 and become '?'.
        default:
            // XML has no place for control characters.
            result += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return result;
}

void drawValueGridLines(SvgOut out, const Panel& panel) {
    for (const double v : panel.valueTicks.values) {
        // Ticks are in the displayed unit, the axes are not: with a factor of 1000, tick 250 is
        // placed at 0.25.
        const double y = panel.axes.y(v / panel.valueUnit.factor);
        fmt::format_to(out, "<line x1=\"{1}\" y1=\"{0:.1f}\" x2=\"{2}\" y2=\"{0:.1f}\"/>\n", y,
                       plotLeft, plotRight);
    }
}

void drawValueAxis(SvgOut out, const Panel& panel) {
    const Axes& axes = panel.axes;
    fmt::format_to(out, "<g id=\"value-axis{}\" text-anchor=\"end\">\n", panel.idSuffix);
    for (const double v : panel.valueTicks.values) {
        // SVG's y grows downwards, so adding 4 lowers the baseline and centres the digits roughly
        // on the grid line.
        fmt::format_to(out, "<text x=\"{}\" y=\"{:.1f}\">{}</text>\n", plotLeft - 8,
                       axes.y(v / panel.valueUnit.factor) + 4, tickText(v, panel.valueTicks));
    }
    fmt::format_to(out,
                   "<text transform=\"translate({} {}) rotate(-90)\" text-anchor=\"middle\">"
                   "{} ({}V)</text>\n</g>\n",
                   plotLeft - 62, (axes.top + axes.bottom) / 2, panel.label,
                   panel.valueUnit.prefix);
}

void drawPictureStart(SvgOut out, int height, const std::string& title, const char* lineId,
                      const std::string& line) {
    // Both texts are escaped here, so callers pass them plain; text escaped beforehand would show
    // "&amp;" literally.
    fmt::format_to(out,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
                   "viewBox=\"0 0 {0} {1}\" font-family=\"DejaVu Sans, sans-serif\" "
                   "font-size=\"13\">\n"
                   "<title>{2}</title>\n"
                   "<rect width=\"{0}\" height=\"{1}\" fill=\"white\"/>\n"
                   "<text id=\"heading\" x=\"{3}\" y=\"32\" text-anchor=\"middle\" "
                   "font-size=\"16\" font-weight=\"bold\">{2}</text>\n"
                   "<text id=\"{4}\" x=\"{3}\" y=\"50\" text-anchor=\"middle\" "
                   "font-size=\"11\" fill=\"#666666\">{5}</text>\n",
                   pictureWidth, height, escaped(title), (plotLeft + plotRight) / 2, lineId,
                   escaped(line));
}

} // namespace quellrec::tools::lsf
