/*
 * Draws how one figure of each measurement moves over time, as an SVG picture built up in one
 * string. trendSvg first turns the summaries into points per channel and throws if there is
 * nothing to show; findGaps then derives the usual interval and the gaps from the times of all
 * rows. The layout comes next, because the number of gaps and of unmeasured channels sets the
 * picture's height. Drawing goes from back to front: gaps, grid, axes, lines, dots and marks,
 * legend, caption. Rows must be ordered oldest first, since gaps, line breaks and axis positions
 * rest on neighbouring indices.
 */
#include "tools/lsf/trend/trend_svg.h"

#include "tools/lsf/plot/axis_ticks.h"
#include "tools/lsf/plot/plot_layout.h"
#include "tools/lsf/plot/svg_parts.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <set>

namespace quellrec::tools::lsf {

namespace {

// Read in both directions, by trendStatFrom and trendStatName. The error text in trendStatFrom
// spells the same names out by hand, so a change here has to be made there too.
constexpr std::array<std::pair<TrendStat, std::string_view>, 5> statNames{{
    {TrendStat::Min, "min"},
    {TrendStat::Max, "max"},
    {TrendStat::Mean, "mean"},
    {TrendStat::Rms, "rms"},
    {TrendStat::PeakToPeak, "pp"},
}};

// A gap is an interval longer than this many usual ones.
constexpr std::int64_t gapFactor = 3;
// At most this many points get a dot each.
constexpr std::size_t dottedPoints = 50;
// The dot's radius; a run of measurements drawn narrower than the dot gets a
// mark of the dot's width instead, so that it does not vanish between the
// shading of the gaps around it.
constexpr double dotRadius = 3;
// Gaps listed one a line in the caption; the rest are counted.
constexpr std::size_t listedGaps = 12;
// Baseline of the caption's first line. It has to stay below the texts of the time axis, which
// reach 50 below the plot when dates are shown.
constexpr double captionTop = plotBottom + 70;
constexpr double captionLine = 16;

// The wording for the title and the value axis; the short names of statNames are for the command
// line.
std::string statLabel(TrendStat stat) {
    switch (stat) {
    case TrendStat::Min:
        return "minimum";
    case TrendStat::Max:
        return "maximum";
    case TrendStat::Mean:
        return "mean";
    case TrendStat::Rms:
        return "RMS";
    // PeakToPeak lands here, as it does in statOf: another enumerator would silently be treated as
    // peak to peak in both until it gets its own case.
    default:
        return "peak to peak";
    }
}

} // namespace

// The match is exact, case included: "rms" is found, "RMS" throws.
TrendStat trendStatFrom(std::string_view name) {
    for (const auto& [stat, text] : statNames) {
        if (text == name) {
            return stat;
        }
    }
    throw ToolError(
        fmt::format("--stat takes min, max, mean, rms or pp, not '{}'", std::string(name)));
}

std::string_view trendStatName(TrendStat stat) {
    for (const auto& [s, text] : statNames) {
        if (s == stat) {
            return text;
        }
    }
    // Reached only by a value outside statNames, which holds each of the five enumerators.
    return "mean";
}

std::optional<double> statOf(const ChannelSummary& c, TrendStat stat) {
    switch (stat) {
    case TrendStat::Min:
        return c.min;
    case TrendStat::Max:
        return c.max;
    case TrendStat::Mean:
        return c.mean;
    case TrendStat::Rms:
        return c.rms;
    default:
        // Only min is tested before both are read, so a summary has to set min and max together.
        // For min -2 and max 3 the result is 5.
        return c.min ? std::optional(*c.max - *c.min) : std::nullopt;
    }
}

// Interval i runs from row i to row i + 1, so a gap's `after` is at most rows.size() - 2 and the
// row behind it can be read without a check.
TrendGaps findGaps(const std::vector<FileSummary>& rows) {
    TrendGaps result;
    // One interval has nothing to be compared with. Two give no gap either, as neither exceeds
    // three times their mean; the first gap is possible with four rows, as in intervals of 10, 10
    // and 100 s, where 100 > 3 × 10.
    if (rows.size() < 3) {
        return result;
    }
    std::vector<TimeSpan> intervals;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        intervals.push_back(nanosecondsBetween(rows[i - 1].at, rows[i].at));
    }
    // A copy, because nth_element reorders its input and the loop below needs the intervals in row
    // order.
    std::vector<TimeSpan> sorted = intervals;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    result.medianNanoseconds = *middle;
    if (sorted.size() % 2 == 0) {
        // Of an even count, the mean of the two middle ones.
        const TimeSpan below = *std::max_element(sorted.begin(), middle);
        // nth_element leaves nothing larger in front of `middle`, so the largest there is the
        // lower of the two middle ones. For 10, 20, 30 and 40 s, `middle` is 30, `below` is 20 and
        // the median 25. Adding half the difference avoids the sum of two large counts.
        result.medianNanoseconds = below + (*middle - below) / 2;
    }
    // With a median of 0 the threshold would be 0 too, and every interval longer than nothing
    // would count as a gap.
    if (result.medianNanoseconds <= 0) {
        return result;
    }
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        if (intervals[i] > gapFactor * result.medianNanoseconds) {
            result.gaps.push_back({i, intervals[i]});
        }
    }
    return result;
}

namespace {

struct Point {
    // Index into the rows, by which `together` looks up the gaps and the unmeasured files between
    // two points.
    std::size_t row;
    double time; // seconds from the first measurement
    double value;
};

// The local time of day on the time axis: round steps of the clock.
struct ClockAxis {
    // Kept apart from the axis times so that steps can be rounded on the local clock while drawing
    // uses seconds from the first measurement.
    double baseLocal = 0; // local seconds since the epoch at axis time 0
    double step = 1;
    std::vector<double> ticks; // axis times
    int offsetMinutes = 0;
};

std::chrono::year_month_day dateOf(double localSeconds) {
    // Rounding down rather than toward zero keeps times before 1970 on their own day: -1 s is day
    // -1, 1969-12-31.
    const auto days = static_cast<int>(std::floor(localSeconds / 86400));
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

std::string dateText(double localSeconds) {
    const auto date = dateOf(localSeconds);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string clockText(double localSeconds, bool withSeconds) {
    // The 1e-6 keeps a rounding error just below a whole second from showing the second before:
    // 36479.9999999 reads 10:08:00, not 10:07:59.
    const auto seconds = static_cast<std::int64_t>(std::floor(localSeconds + 1e-6));
    // The second remainder brings negative times into the day: -1 becomes 86399, which is
    // 23:59:59.
    const std::int64_t ofDay = ((seconds % 86400) + 86400) % 86400;
    return withSeconds ? fmt::format("{:02}:{:02}:{:02}", ofDay / 3600, ofDay / 60 % 60, ofDay % 60)
                       : fmt::format("{:02}:{:02}", ofDay / 3600, ofDay / 60 % 60);
}

ClockAxis clockAxis(const Range& time, const MeasurementTime& first) {
    ClockAxis axis;
    axis.offsetMinutes = first.offsetMinutes;
    axis.baseLocal = static_cast<double>(first.utcNanoseconds) / 1e9 + first.offsetMinutes * 60.0;
    constexpr std::array<double, 21> steps{1,     2,     5,     10,    15,     30,     60,
                                           120,   300,   600,   900,   1800,   3600,   7200,
                                           10800, 21600, 43200, 86400, 172800, 604800, 2592000};
    const double span = time.high - time.low;
    axis.step = steps.back();
    // Takes the smallest step that cuts the span into at most eight parts. For 624 s, 60 gives
    // 10.4 parts and 120 gives 5.2, so ticks stand two minutes apart. A span longer than eight of
    // the largest step keeps that step and gets more ticks.
    for (const double step : steps) {
        if (span / step <= 8) {
            axis.step = step;
            break;
        }
    }
    const double low = axis.baseLocal + time.low;
    // Starts at the first multiple of the step in local time, not at the first measurement. If the
    // axis begins at 10:06:48 and the step is 120 s, the first tick is 10:08:00. The limit of 40
    // bounds the ticks on very long spans.
    for (double local = std::ceil(low / axis.step) * axis.step;
         local <= axis.baseLocal + time.high && axis.ticks.size() < 40; local += axis.step) {
        axis.ticks.push_back(local - axis.baseLocal);
    }
    return axis;
}

std::string tickLabel(const ClockAxis& axis, double t) {
    const double local = axis.baseLocal + t;
    if (axis.step >= 86400) {
        // Drops the year: "2026-12-31" becomes "12-31". The full dates stand in the text under the
        // axis.
        return dateText(local).substr(5);
    }
    // From a step of 60 s up, the ticks fall on whole minutes and the seconds would always read
    // 00.
    return clockText(local, axis.step < 60);
}

std::string offsetText(int minutes) {
    // The sign is written separately because the division loses it below one hour: -30 / 60 is 0,
    // yet the text must read UTC-00:30.
    return fmt::format("UTC{}{:02}:{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                       std::abs(minutes) % 60);
}

// The stored time without its fraction and offset: "2026-12-31T05:10:02".
// The time to the second, or to the millisecond for a gap of under a minute, whose ends
// would otherwise often read the same.
std::string shortTime(const std::string& time, TimeSpan gapNanoseconds) {
    // Position 19 follows the seconds. Unless a dot stands there, the next characters are no
    // fraction, and the text ends at the second. With a fraction, 23 characters reach to the
    // millisecond, as in "2026-12-31T05:10:02.250".
    const bool fraction = gapNanoseconds < 60'000'000'000LL && time.size() > 19 && time[19] == '.';
    return time.substr(0, std::min<std::size_t>(time.size(), fraction ? 23 : 19));
}

} // namespace

// Both errors are thrown before any drawing, so a caller gets a whole picture or none. At least
// one row is required, as the first and last are read unchecked.
std::string trendSvg(const std::vector<FileSummary>& rows, TrendStat stat,
                     std::optional<std::uint32_t> channel) {
    // Counts every channel listed in a file, measured or not. A channel that is listed but never
    // measured therefore passes this check and ends at the "no measurement has a sample" error
    // below.
    std::set<std::uint32_t> present;
    for (const FileSummary& row : rows) {
        for (const ChannelSummary& c : row.channels) {
            present.insert(c.channel);
        }
    }
    if (channel && present.count(*channel) == 0) {
        throw ToolError(fmt::format("no measurement holds channel {} (channels: {})", *channel,
                                    fmt::join(present, ", ")));
    }
    const auto timeOf = [&](const FileSummary& row) {
        return static_cast<double>(nanosecondsBetween(rows.front().at, row.at)) / 1e9;
    };

    // Each channel's points, oldest first. A channel not measured with a
    // file gets no point there, and its line breaks.
    std::map<std::uint32_t, std::vector<Point>> series;
    // Rows in which a channel is listed but was not measured. `together` searches these ordered
    // sets for a break in the line, and the caption counts them.
    std::map<std::uint32_t, std::set<std::size_t>> notMeasured;
    Panel panel;
    panel.label = statLabel(stat);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const ChannelSummary& c : rows[i].channels) {
            if (channel && c.channel != *channel) {
                continue;
            }
            // Creates the entry even if no point follows, so a channel without points still
            // appears in the legend. The line drawing below has to allow for an empty list.
            auto& points = series[c.channel];
            if (!c.measured) {
                notMeasured[c.channel].insert(i);
            } else if (const auto value = statOf(c, stat)) {
                points.push_back({i, timeOf(rows[i]), *value});
                // All drawn channels extend the same range, since they share one value axis.
                panel.axes.value.add(*value);
            }
        }
    }
    std::size_t pointCount = 0;
    for (const auto& [number, points] : series) {
        pointCount += points.size();
    }
    // From here on at least one point exists, so the value axis has a range to fit.
    if (pointCount == 0) {
        throw ToolError(fmt::format("no measurement has a sample {}to draw",
                                    channel ? fmt::format("of channel {} ", *channel) : ""));
    }

    // Gaps come from all rows, even when a single channel is drawn: they mark times without any
    // stored measurement, not times without that channel.
    const TrendGaps gaps = findGaps(rows);
    // Has to count exactly the lines that the caption writes at the end. With 15 gaps and one
    // unmeasured channel that is 1 + 12 + 1 + 1 = 15; the last baseline is then 14 lines under
    // captionTop and 24 above the lower edge of the picture.
    const std::size_t captionLines = 1 + std::min(gaps.gaps.size(), listedGaps) +
                                     (gaps.gaps.size() > listedGaps ? 1 : 0) + notMeasured.size();
    const int height = std::max(
        pictureHeight, static_cast<int>(std::lround(captionTop + captionLine * captionLines + 8)));

    // The time axis: the measurements with a little room at both ends, so
    // that the dots of the first and last stay off the frame.
    Range time;
    // A single measurement gives 0 for both ends, a range without width, so widen has to come
    // before the margin is taken as a share of that width. Measurements over 600 s get 12 s at
    // each end.
    time.add(0);
    time.add(timeOf(rows.back()));
    widen(time);
    const double margin = (time.high - time.low) * 0.02;
    time = {time.low - margin, time.high + margin};
    panel.axes.time = time;
    fitValueAxis(panel);
    const Axes& axes = panel.axes;
    const ClockAxis clock = clockAxis(time, rows.front().at);

    std::string svg;
    auto out = std::back_inserter(svg);
    // A set, so that a serial number shared by many files is named once in the title.
    std::set<std::string> serials;
    for (const FileSummary& row : rows) {
        serials.insert(row.serial.empty() ? "unknown" : row.serial);
    }
    const std::string title = fmt::format(
        "Trend of the {} of each measurement{} · instrument serial number {}", statLabel(stat),
        channel ? fmt::format(", channel {}", *channel) : "",
        serials.size() == 1 ? *serials.begin() : fmt::format("{}", fmt::join(serials, ", ")));
    const std::string subtitle = rows.size() == 1
                                     ? fmt::format("1 measurement at {}", rows.front().time)
                                     : fmt::format("{} measurements from {} to {}", rows.size(),
                                                   rows.front().time, rows.back().time);
    drawPictureStart(out, height, title, "span", subtitle);

    // The gaps, shaded under everything else.
    fmt::format_to(out, "<g id=\"gaps\">\n");
    for (std::size_t g = 0; g < gaps.gaps.size(); ++g) {
        const TrendGap& gap = gaps.gaps[g];
        const double from = axes.x(timeOf(rows[gap.after]));
        const double to = axes.x(timeOf(rows[gap.after + 1]));
        // On a long axis a gap may be narrower than one unit, so its width is kept at 1 or more to
        // stay visible.
        fmt::format_to(out,
                       "<rect class=\"gap\" data-after=\"{}\" x=\"{:.1f}\" y=\"{}\" "
                       "width=\"{:.1f}\" height=\"{}\" fill=\"#f9e0e0\" stroke=\"#c04040\" "
                       "stroke-dasharray=\"3 3\"/>\n",
                       escaped(rows[gap.after].time), from, axes.top, std::max(to - from, 1.0),
                       axes.bottom - axes.top);
        // The number over the shading is the one in front of the gap's line in the caption. Gaps
        // beyond the listed ones are shaded but carry no number.
        if (g < listedGaps) {
            fmt::format_to(out,
                           "<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\" font-size=\"11\" "
                           "fill=\"#c04040\">{}</text>\n",
                           (from + to) / 2, axes.top - 6, g + 1);
        }
    }
    fmt::format_to(out, "</g>\n");

    fmt::format_to(out, "<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n");
    for (const double t : clock.ticks) {
        fmt::format_to(out, "<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\"/>\n",
                       axes.x(t), axes.top, axes.bottom);
    }
    drawValueGridLines(out, panel);
    fmt::format_to(out, "</g>\n");

    const std::string firstDate = dateText(clock.baseLocal + time.low);
    const std::string lastDate = dateText(clock.baseLocal + time.high);
    // Over more than a day the time of day alone repeats: the date goes below
    // the first tick and below every tick that starts another day.
    const bool dated = clock.step < 86400 && firstDate != lastDate;
    fmt::format_to(out, "<g id=\"time-axis\" text-anchor=\"middle\">\n");
    // Empty at first, so the first tick differs from it and gets its date. With ticks at 22:00,
    // 00:00 and 02:00, dates stand under the first two.
    std::string previousDate;
    for (const double t : clock.ticks) {
        fmt::format_to(out, "<text class=\"tick\" x=\"{:.1f}\" y=\"{}\">{}</text>\n", axes.x(t),
                       axes.bottom + 18, tickLabel(clock, t));
        const std::string date = dateText(clock.baseLocal + t);
        if (dated && date != previousDate) {
            fmt::format_to(out, "<text class=\"date\" x=\"{:.1f}\" y=\"{}\">{}</text>\n", axes.x(t),
                           axes.bottom + 32, date);
        }
        previousDate = date;
    }
    fmt::format_to(out, "<text x=\"{}\" y=\"{}\">time of day ({}), {}</text>\n</g>\n",
                   (plotLeft + plotRight) / 2, axes.bottom + (dated ? 50 : 44),
                   offsetText(clock.offsetMinutes),
                   firstDate == lastDate ? firstDate : firstDate + " to " + lastDate);
    drawValueAxis(out, panel);

    // One line per channel, broken at every gap.
    fmt::format_to(out,
                   "<defs><clipPath id=\"plot-area\"><rect x=\"{}\" y=\"{}\" width=\"{}\" "
                   "height=\"{}\"/></clipPath></defs>\n"
                   "<g id=\"trends\" clip-path=\"url(#plot-area)\" fill=\"none\" "
                   "stroke-width=\"1.3\" stroke-linejoin=\"round\">\n",
                   plotLeft, axes.top, plotWidth, axes.bottom - axes.top);
    // Measurements between the same two gaps share a stretch of line.
    std::vector<std::size_t> stretch(rows.size());
    // Gaps are in row order, so one index moving along with the rows is enough. With five rows and
    // a gap after row 1, the stretches are 0, 0, 1, 1, 1.
    for (std::size_t i = 1, g = 0; i < rows.size(); ++i) {
        if (g < gaps.gaps.size() && gaps.gaps[g].after == i - 1) {
            ++g;
        }
        stretch[i] = g;
    }
    // Whether a line may join two points of a channel, `a` being the earlier. The two bounds are
    // equal only if no unmeasured row lies from a.row to b.row. For rows 2 and 5, an unmeasured
    // row 4 makes them differ, while a row 7 is found by both and the line goes on.
    const auto together = [&](std::uint32_t number, const Point& a, const Point& b) {
        if (stretch[a.row] != stretch[b.row]) {
            return false;
        }
        const auto unmeasured = notMeasured.find(number);
        return unmeasured == notMeasured.end() ||
               unmeasured->second.lower_bound(a.row) == unmeasured->second.upper_bound(b.row);
    };
    // Collected now and written later, because the group being written is clipped to the plot:
    // dots drawn in it would be cut at the frame.
    std::vector<std::pair<std::uint32_t, Point>> dots;
    // A run too narrow to show as a line: its channel, the middle of its
    // times and the lowest and highest of its values, on the picture.
    struct RunMark {
        std::uint32_t channel;
        double x, top, bottom;
    };
    std::vector<RunMark> marks;
    for (const auto& [number, points] : series) {
        std::string line;
        std::size_t first = 0; // of the stretch being drawn
        // Closes the run of points from `first` up to but not including `end`, then starts the
        // next one at `end`. The run must hold at least one point, as its first and last are read.
        const auto finish = [&](std::size_t end) {
            if (!line.empty()) {
                fmt::format_to(out,
                               "<polyline class=\"trend\" data-channel=\"{}\" stroke=\"{}\" "
                               "points=\"{}\"/>\n",
                               number, channelColour(number), line);
            }
            line.clear();
            const double left = axes.x(points[first].time);
            const double right = axes.x(points[end - 1].time);
            // Single points are left out because they get a dot as `alone`. Points at x 100, 101
            // and 104 span 4, less than the dot's width of 6, and get a mark centred on 102.
            if (end - first > 1 && right - left < 2 * dotRadius) {
                const auto [low, high] = std::minmax_element(
                    points.begin() + static_cast<std::ptrdiff_t>(first),
                    points.begin() + static_cast<std::ptrdiff_t>(end),
                    [](const Point& a, const Point& b) { return a.value < b.value; });
                // SVG heights grow downward, so the highest value gives the top edge and the
                // lowest the bottom one.
                marks.push_back(
                    {number, (left + right) / 2, axes.y(high->value), axes.y(low->value)});
            }
            first = end;
        };
        for (std::size_t p = 0; p < points.size(); ++p) {
            // Has to come before the point is added, or the finished line would reach across the
            // break.
            if (p > 0 && !together(number, points[p - 1], points[p])) {
                finish(p);
            }
            fmt::format_to(std::back_inserter(line), "{:.1f},{:.1f} ", axes.x(points[p].time),
                           axes.y(points[p].value));
            // A point alone between gaps draws no line: it gets its dot.
            const bool alone =
                (p == 0 || !together(number, points[p - 1], points[p])) &&
                (p + 1 == points.size() || !together(number, points[p], points[p + 1]));
            // The limit counts the points of all drawn channels together: two channels with 30
            // points each make 60, so only lone points keep their dots.
            if (pointCount <= dottedPoints || alone) {
                dots.emplace_back(number, points[p]);
            }
        }
        if (!points.empty()) {
            finish(points.size());
        }
    }
    fmt::format_to(out,
                   "</g>\n<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" "
                   "stroke=\"#333333\"/>\n<g id=\"points\">\n",
                   plotLeft, axes.top, plotWidth, axes.bottom - axes.top);
    for (const auto& [number, point] : dots) {
        fmt::format_to(out,
                       "<circle class=\"point\" data-channel=\"{}\" cx=\"{:.1f}\" cy=\"{:.1f}\" "
                       "r=\"{}\" fill=\"{}\"/>\n",
                       number, axes.x(point.time), axes.y(point.value), dotRadius,
                       channelColour(number));
    }
    // Widened by the dot's radius on each side. A run of equal values becomes a 6 by 6 square with
    // corners of radius 3, which looks just like a dot.
    for (const RunMark& mark : marks) {
        fmt::format_to(out,
                       "<rect class=\"run\" data-channel=\"{}\" x=\"{:.1f}\" y=\"{:.1f}\" "
                       "width=\"{}\" height=\"{:.1f}\" rx=\"{}\" fill=\"{}\"/>\n",
                       mark.channel, mark.x - dotRadius, mark.top - dotRadius, 2 * dotRadius,
                       mark.bottom - mark.top + 2 * dotRadius, dotRadius,
                       channelColour(mark.channel));
    }
    fmt::format_to(out, "</g>\n<g id=\"legend\">\n");
    double y = plotTop + 14;
    for (const auto& [number, points] : series) {
        fmt::format_to(out,
                       "<line x1=\"{0}\" y1=\"{1}\" x2=\"{2}\" y2=\"{1}\" stroke=\"{3}\" "
                       "stroke-width=\"3\"/><text x=\"{4}\" y=\"{5}\">channel {6}</text>\n",
                       plotRight + 20, y, plotRight + 44, channelColour(number), plotRight + 52,
                       y + 4, number);
        y += 24;
    }
    fmt::format_to(out, "</g>\n");

    // The caption: the usual interval and every gap.
    fmt::format_to(out, "<g id=\"caption\" font-size=\"12\">\n");
    std::string head;
    // The same limit as in findGaps, which leaves the median at 0 for so few rows; there is no
    // usual interval to quote. The "3 ×" in the two texts below is written out and has to follow
    // gapFactor.
    if (rows.size() < 3) {
        head = "Too few measurements to tell gaps from the usual interval.";
    } else if (gaps.gaps.empty()) {
        head = fmt::format("No gaps: every interval is within 3 × the usual {} (the median).",
                           durationText(gaps.medianNanoseconds));
    } else {
        head = fmt::format("{} gap{} without stored measurements, longer than 3 × the usual "
                           "interval of {} (the median):",
                           gaps.gaps.size(), gaps.gaps.size() == 1 ? "" : "s",
                           durationText(gaps.medianNanoseconds));
    }
    fmt::format_to(out, "<text id=\"caption-head\" x=\"{}\" y=\"{}\">{}</text>\n", plotLeft,
                   captionTop, escaped(head));
    double line = captionTop;
    for (std::size_t g = 0; g < std::min(gaps.gaps.size(), listedGaps); ++g) {
        const TrendGap& gap = gaps.gaps[g];
        line += captionLine;
        fmt::format_to(out, "<text class=\"gap-item\" x=\"{}\" y=\"{}\">{}. {} to {} ({})</text>\n",
                       plotLeft + 12, line, g + 1,
                       escaped(shortTime(rows[gap.after].time, gap.nanoseconds)),
                       escaped(shortTime(rows[gap.after + 1].time, gap.nanoseconds)),
                       durationText(gap.nanoseconds));
    }
    // For 15 gaps this reads "and 3 more".
    if (gaps.gaps.size() > listedGaps) {
        line += captionLine;
        fmt::format_to(out,
                       "<text x=\"{}\" y=\"{}\">and {} more (lsf summary lists every "
                       "measurement)</text>\n",
                       plotLeft + 12, line, gaps.gaps.size() - listedGaps);
    }
    // With one channel asked for, this holds at most that channel, since the others were skipped
    // before they could be recorded.
    for (const auto& [number, files] : notMeasured) {
        line += captionLine;
        fmt::format_to(out,
                       "<text class=\"not-measured\" data-channel=\"{}\" x=\"{}\" y=\"{}\">"
                       "Channel {} not measured with {} of the {} files (disabled on the "
                       "instrument, it keeps an earlier measurement): no point there.</text>\n",
                       number, plotLeft, line, number, files.size(), rows.size());
    }
    fmt::format_to(out, "</g>\n</svg>\n");
    return svg;
}

} // namespace quellrec::tools::lsf
