#pragma once

#include "tools/lsf/files/measurement.h"

#include <ostream>

namespace quellrec::tools::lsf {

// Writes the measurements as CSV: a header "time_s,ch1_V,...", then one row
// per sample time, the time in seconds from the trigger point, and each
// channel's value in volts. Channels are aligned at their trigger points;
// where a channel's record does not reach a row, its cell is empty. Channels
// of different sample rates have no common time column: ToolError. A channel
// not measured with the file keeps its column with every cell empty;
// ToolError when no channel was measured with it.
void writeCsv(const MeasurementFile& file, std::ostream& out);

} // namespace quellrec::tools::lsf
