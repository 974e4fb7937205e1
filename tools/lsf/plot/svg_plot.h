#pragma once

#include "tools/lsf/files/measurement.h"

#include <string>

namespace quellrec::tools::lsf {

// The waveforms of every channel of the file in one SVG picture: value over
// time from the trigger point, with round ticks, grid, units, a legend of the
// channels and a title with the measurement time and the instrument's serial
// number ("unknown" when `serial` is empty). Channels share one value axis,
// or get a panel each over the one time axis when their full scales (stored
// bounds) differ by more than ten times. Records longer than the plot is
// wide are drawn as the lowest and highest value of each pixel column, short
// ones with a dot at each sample as well. ToolError when no record has a
// sample.
std::string plotSvg(const MeasurementFile& file, const std::string& serial);

} // namespace quellrec::tools::lsf
