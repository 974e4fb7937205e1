#pragma once

#include "tools/lsf/files/file_batch.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/json/field_value.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// One channel's measurement in a few numbers, in the channel's units (volts),
// from the same values that the CSV export writes. Without samples (or
// without a finite one: only real samples can be otherwise) the figures are
// empty.
struct ChannelSummary {
    std::uint32_t channel = 0;
    // False for a channel not measured with the file (ChannelMeasurement::
    // measured): it has no figures, only its own time, that of the earlier
    // measurement it holds.
    bool measured = true;
    std::string channelTime;
    std::uint64_t samples = 0;
    std::optional<double> min, max, mean;
    // The root of the mean square, the direct part included.
    std::optional<double> rms;
};

ChannelSummary summariseChannel(const ChannelMeasurement& m);
// The same from every sample's value, the way any sample type is summarised;
// summariseChannel takes a faster way for samples of up to 16 bits.
ChannelSummary summariseValues(const ChannelMeasurement& m);

// One measurement file in a few numbers.
struct FileSummary {
    std::string path;
    std::string time; // as stored
    MeasurementTime at;
    std::string serial; // from the file name; empty when it is not the logger's
    std::vector<ChannelSummary> channels;
};

// Summarises a measurement; ToolError naming the path when it has no
// measurement time as the logger writes it.
FileSummary summariseFile(const MeasurementFile& file);

// Summarises every file, each read once, and returns them oldest first. A
// file that cannot be read, is damaged or holds no measurement is reported
// through `batch` and left out; only the summaries stay in memory.
std::vector<FileSummary> summariseFiles(const std::vector<std::string>& paths, FileBatch& batch);

// The time a series of measurements covers (oldest first, at least one).
struct Timeline {
    TimeSpan spanNanoseconds = 0;
    // The largest step from one measurement to the next; none for one file.
    TimeSpan largestGapNanoseconds = 0;
    std::size_t largestGapAfter = 0; // the measurement before it
};
Timeline timelineOf(const std::vector<FileSummary>& rows);

// "0.250 s", "5 min 02.3 s", "3 h 05 min 10 s", "2 d 03 h 10 min".
std::string durationText(TimeSpan nanoseconds);

// The summary as a table with a closing line; as CSV (a header and the
// rows); as one JSON document with the rows and the closing figures.
// `skipped` is the number of files left out.
void writeSummaryText(const std::vector<FileSummary>& rows, std::size_t skipped, std::ostream& out);
void writeSummaryCsv(const std::vector<FileSummary>& rows, std::ostream& out);
Json summaryJson(const std::vector<FileSummary>& rows, std::size_t skipped);

} // namespace quellrec::tools::lsf
