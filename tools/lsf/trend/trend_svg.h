#pragma once

#include "tools/lsf/summary/summary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellrec::tools::lsf {

// The figure of each measurement that a trend follows; pp is max - min.
enum class TrendStat { Min, Max, Mean, Rms, PeakToPeak };

// "min", "max", "mean", "rms" or "pp"; ToolError naming the choices for any other.
TrendStat trendStatFrom(std::string_view name);
std::string_view trendStatName(TrendStat stat);

// The figure of a channel; empty when the channel has no finite sample.
std::optional<double> statOf(const ChannelSummary& c, TrendStat stat);

// A stretch without stored measurements: from the measurement `after` to the
// next one.
struct TrendGap {
    std::size_t after = 0;
    TimeSpan nanoseconds = 0;
};

// The usual interval, the median of those from one measurement to the next,
// and the intervals longer than three times it. Measurements oldest first;
// fewer than three give no gap, nor does a median of 0.
struct TrendGaps {
    TimeSpan medianNanoseconds = 0;
    std::vector<TrendGap> gaps;
};
TrendGaps findGaps(const std::vector<FileSummary>& rows);

// The picture: the figure of every measurement (oldest first, at least one)
// over the time of day, one line per channel (or channel `channel` only),
// broken and shaded at every gap, with the gaps listed in the caption.
// ToolError when the channel asked for is in no measurement, or no
// measurement has a figure to draw.
std::string trendSvg(const std::vector<FileSummary>& rows, TrendStat stat,
                     std::optional<std::uint32_t> channel);

} // namespace quellrec::tools::lsf
