#pragma once

#include "lsf/sample_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

class LoadedFile;

// One channel's stored measurement: the raw samples and what turns them into
// values in the channel's units (volts) and times in seconds.
struct ChannelMeasurement {
    std::uint32_t channel = 0;
    double sampleRate = 0;
    std::int64_t preTriggerSamples = 0;
    const quellrec::lsf::SampleType* type = nullptr;
    std::int64_t rawMin = 0;
    std::int64_t rawZero = 0;
    std::int64_t rawMax = 0;
    double valueMin = 0;
    double valueMax = 0;
    std::uint64_t sampleCount = 0;
    std::vector<std::uint8_t> data;
    // The resolution in bits ("RESO"); empty when the channel has none.
    std::optional<std::uint64_t> resolution;
    // The channel's own measurement time text ("TIMS" of its list); empty
    // when it has none.
    std::optional<std::string> time;
    // False when the channel's time differs from the file's: the channel was
    // not measured with the file but holds an earlier measurement (a channel
    // disabled on the instrument keeps its last one in every later file).
    bool measured = true;

    // Seconds from the trigger point: (index - pre-trigger samples) / rate.
    double timeOf(std::int64_t index) const {
        return (static_cast<double>(index) - static_cast<double>(preTriggerSamples)) / sampleRate;
    }
    // The values of the samples from `first` on, as many as `out` holds (the
    // caller keeps within the sample count): from raw zero (value 0) the
    // straight line through (raw max, highest value) upwards and through
    // (raw min, lowest value) downwards. A real sample that is no number
    // gives no number; a stored number whose value no double holds is a
    // ToolError naming the channel and the sample.
    void values(std::uint64_t first, std::span<double> out) const;
    // values() of every sample, for a caller that must know before it writes
    // any: ToolError when one has no value.
    void requireValues() const;
    // Whether the stored sample is a number: only real samples can be NaN or
    // infinite.
    bool sampleIsNumber(std::uint64_t index) const;
    // The value of one raw step above and below raw zero; for the logger's
    // integer samples both are the value of the lowest bit.
    double stepUp() const { return valueMax / (static_cast<double>(rawMax) - rawZeroValue()); }
    double stepDown() const { return valueMin / (static_cast<double>(rawMin) - rawZeroValue()); }
    double rawZeroValue() const { return static_cast<double>(rawZero); }

private:
    void convertValues(std::uint64_t first, std::span<double> out) const;
};

// ToolError for a value of the channel that no double holds: "channel N:
// WHAT lies beyond what a double holds (...)".
[[noreturn]] void beyondADouble(std::uint32_t channel, const std::string& what);

// The measurements of a file, as the logger stored them.
struct MeasurementFile {
    std::string path;
    // The oscilloscope's measurement time text; empty when the file has none.
    std::string time;
    // Every channel that holds a measurement, by channel number, also one
    // not measured with the file; a measurement may have no samples (a
    // "DATA" chunk of none).
    std::vector<ChannelMeasurement> channels;
    // The one channel asked for, if only one was.
    std::optional<std::uint32_t> selected;
};

// Reads every channel's measurement of the file (or only that of `channel`).
// ToolError naming the path for a file that cannot be read or is damaged, a
// channel that does not exist or holds no measurement, and a file without
// any measurement.
MeasurementFile readMeasurements(const std::string& path,
                                 std::optional<std::uint32_t> channel = std::nullopt);
// The same of a file already loaded, for a command that also needs its bytes.
MeasurementFile readMeasurements(LoadedFile& file,
                                 std::optional<std::uint32_t> channel = std::nullopt);

// The same from the file's bytes, read straight from its chunk tree without
// the logger's loading code (which needs a private copy of the file): for
// commands that read many files. It checks the tree's layout and the
// measurement's chunks, not the settings records the logger needs.
MeasurementFile readMeasurementsFromBytes(const std::string& path,
                                          std::span<const std::uint8_t> bytes,
                                          std::optional<std::uint32_t> channel = std::nullopt);

// ToolError naming the file and the channel for a measurement that was not
// made with the file, for a command that would present it as the file's.
[[noreturn]] void notMeasuredWithTheFile(const MeasurementFile& file, const ChannelMeasurement& m);

// The serial number in a stored measurement's file name
// (TIME_SERIAL.lsf, as the logger names them); empty for any other name.
std::string serialFromFileName(const std::string& path);

} // namespace quellrec::tools::lsf
