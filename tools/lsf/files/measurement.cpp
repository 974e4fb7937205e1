/*
 * Reads the stored measurements of an LSF file and turns raw samples into volts. One route goes
 * through the logger's loading code, another straight over the parsed chunk tree; both gather the
 * time text and the channels' numbers and chunks and hand them to measurementsOf(). That calls
 * readChannel(), which checks rate, type, scale and sample count before a ChannelMeasurement gets
 * out. The conversion functions rely on those checks and test neither the type pointer nor the
 * data size again.
 */
#include "tools/lsf/files/measurement.h"

#include "lsf/channel_section.h"
#include "lsf/measurement_chunks.h"
#include "lsf/measurement_name.h"
#include "lsf/riff_layout.h"
#include "lsf/settings_chunks.h"
#include "tools/lsf/files/chunk_data.h"
#include "tools/lsf/files/loaded_file.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <limits>
#include <type_traits>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

// T must be the type the samples are stored in, as withSampleType() picks it, and `first` plus the
// size of `out` must stay within the sample count. With raw min -100, zero 0 and max 100 for -5 to
// 10 V, stepUp is 10 / 100 = 0.1 and stepDown is -5 / -100 = 0.05, so raw 40 gives 4 V and raw -40
// gives -2 V.
template <class T>
void convert(const ChannelMeasurement& m, std::uint64_t first, std::span<double> out) {
    const double zero = m.rawZeroValue();
    const double stepUp = m.stepUp();
    const double stepDown = m.stepDown();
    const std::uint8_t* at = m.data.data() + first * sizeof(T);
    for (double& value : out) {
        T raw;
        // Copied rather than read through a T pointer, since the byte vector holds no T objects to
        // point at.
        std::memcpy(&raw, at, sizeof(T));
        at += sizeof(T);
        // Taken in double, because the difference may not fit T: raw 10 with a zero of 128 in an
        // unsigned byte gives -118.
        const double fromZero = static_cast<double>(raw) - zero;
        // A NaN fails the comparison and takes stepDown, but the product stays NaN.
        value = fromZero * (fromZero >= 0 ? stepUp : stepDown);
    }
}

std::string channelList(const std::vector<std::uint32_t>& numbers) {
    return numbers.empty() ? "none" : fmt::format("{}", fmt::join(numbers, ", "));
}

// The measurement chunks of one channel; none without a "DATA" chunk.
template <class Chunks>
std::optional<ChannelMeasurement> readChannel(std::uint32_t number, const Chunks& chunks) {
    const std::string where = fmt::format("channel {}", number);
    // Tested first, so that a channel without a measurement is passed over, while one with "DATA"
    // that lacks another required chunk is an error.
    if (!chunks.size(MeasurementChunk::data.id)) {
        return std::nullopt;
    }
    // For the chunks without which samples have no value or time; the optional ones below are read
    // without it and may stay empty.
    const auto require = [&](const auto& chunk) {
        auto value = readChunk(chunks, chunk, where);
        if (!value) {
            throw ToolError(
                fmt::format("{}: the measurement has no \"{}\"", where, riffIdText(chunk.id)));
        }
        return std::move(*value);
    };
    ChannelMeasurement m;
    m.channel = number;
    m.sampleRate = require(MeasurementChunk::sampleRate);
    // The rate is the divisor in timeOf(). NaN needs the separate test, as it would pass `<= 0`.
    if (!std::isfinite(m.sampleRate) || m.sampleRate <= 0) {
        throw ToolError(
            fmt::format("{}: the sample rate {} is not a positive number", where, m.sampleRate));
    }
    m.preTriggerSamples = require(MeasurementChunk::preTriggerSamples);
    m.sampleCount = require(MeasurementChunk::sampleCount);
    // Time runs straight with the index, so two finite ends mean finite times between them. Both
    // ends are needed: without pre-trigger samples the first time is 0 at any rate, while 1000
    // samples at 1e-320 Hz would end beyond a double.
    if (!std::isfinite(m.timeOf(0)) ||
        !std::isfinite(m.timeOf(static_cast<std::int64_t>(m.sampleCount)))) {
        throw ToolError(
            fmt::format("{}: at {} Hz, the samples lie beyond any time", where, m.sampleRate));
    }
    const MeasurementFormat format = require(MeasurementChunk::format);
    // Looked up before the data is read, because the count check below divides by its
    // bytesPerSample.
    m.type = findSampleType(format.typeCode);
    if (m.type == nullptr) {
        throw ToolError(fmt::format("{}: 0x{:04X} names no sample type", where, format.typeCode));
    }
    m.rawMin = format.rawMin;
    m.rawZero = format.rawZero;
    m.rawMax = format.rawMax;
    const MeasurementBounds bounds = require(MeasurementChunk::bounds);
    m.valueMin = bounds.lowest;
    m.valueMax = bounds.highest;
    // Raw zero stands for 0 and lies between the raw values of the bounds.
    const bool ordered = m.rawMin < m.rawZero && m.rawZero < m.rawMax;
    // Each side of raw zero has its own divisor: stepUp() divides by raw max - raw zero,
    // stepDown() by raw min - raw zero. A raw min equal to raw zero would thus divide by 0.
    if (!ordered || !std::isfinite(m.valueMin) || !std::isfinite(m.valueMax)) {
        throw ToolError(fmt::format(
            "{}: the scale (raw min {}, zero {}, max {} for {} to {} V) does not give values: {}",
            where, m.rawMin, m.rawZero, m.rawMax, m.valueMin, m.valueMax,
            ordered ? "the bounds must be finite numbers"
                    : "it needs raw min < raw zero < raw max"));
    }
    // With 2-byte samples, 7 stored bytes hold 7 / 2 = 3 samples, so "DASI" must say 3. This
    // equality lets later reads go by sampleCount and stay inside the data.
    m.data = require(MeasurementChunk::data);
    // A trailing part of a sample is stored but counts for nothing.
    if (m.sampleCount != m.data.size() / m.type->bytesPerSample) {
        throw ToolError(fmt::format("{}: \"DASI\" counts {} samples, \"DATA\" holds {}", where,
                                    m.sampleCount, m.data.size() / m.type->bytesPerSample));
    }
    m.resolution = readChunk(chunks, MeasurementChunk::resolution, where);
    // When this is missing, measurementsOf() counts the channel as measured with the file.
    m.time = readChunk(chunks, MeasurementChunk::time, where);
    return m;
}

} // namespace

// Converts the whole block first and looks for overflow afterwards, so on a ToolError `out` has
// already been written.
void ChannelMeasurement::values(std::uint64_t first, std::span<double> out) const {
    convertValues(first, out);
    // A stored number whose value overflows the scale would read as infinite.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Only a result that is not finite costs a second look at the stored bytes. A stored 1e308
        // at a step of 10 becomes infinite and is an error; a stored NaN passes through as it is.
        if (!std::isfinite(out[i]) && sampleIsNumber(first + i)) {
            beyondADouble(channel, fmt::format("the value of sample {}", first + i));
        }
    }
}

namespace {

// Calls `f` with a value of the C++ type that the samples are stored in.
template <class F>
decltype(auto) withSampleType(const SampleType& type, F f) {
    // The value passed to `f` is a zero that only carries the type. All branches share one deduced
    // return type, so `f` must return the same type for each sample type.
    const bool isSigned = type.kind == SampleType::Kind::Signed;
    if (type.kind == SampleType::Kind::Real) {
        return type.bytesPerSample == 4 ? f(float{}) : f(double{});
    }
    switch (type.bytesPerSample) {
    // One-byte samples are read as unsigned, whatever the kind says.
    case 1:
        return f(std::uint8_t{});
    case 2:
        return isSigned ? f(std::int16_t{}) : f(std::uint16_t{});
    case 4:
        return isSigned ? f(std::int32_t{}) : f(std::uint32_t{});
    // A width other than 1, 2 or 4 is read as 8 bytes, so a sample type of another width needs its
    // own case here.
    default:
        return isSigned ? f(std::int64_t{}) : f(std::uint64_t{});
    }
}

} // namespace

void ChannelMeasurement::convertValues(std::uint64_t first, std::span<double> out) const {
    // The type is chosen once for the block, which keeps the switch out of the loop over the
    // samples.
    withSampleType(*type, [&](auto sample) { convert<decltype(sample)>(*this, first, out); });
}

void ChannelMeasurement::requireValues() const {
    // The largest value in size that a stored sample can stand for: for the
    // logger's integer and 32-bit real samples it is finite at any usual
    // scale, so no sample need be read.
    const double reach = withSampleType(*type, [&](auto sample) {
        using T = decltype(sample);
        const double zero = rawZeroValue();
        // Both ends of T's range are tried, as either may lie further from raw zero. For 16-bit
        // signed samples with zero 0 and both steps 0.05, they give 1638.35 and 1638.4; the larger
        // is finite, so the data is not scanned.
        return std::max((static_cast<double>(std::numeric_limits<T>::max()) - zero) * stepUp(),
                        (zero - static_cast<double>(std::numeric_limits<T>::lowest())) *
                            stepDown());
    });
    if (std::isfinite(reach)) {
        return;
    }
    // The scan is for scales where T's range overflows, such as 64-bit real samples with a step of
    // 2. The converted numbers are dropped; only the ToolError from values() counts. 10000 samples
    // go in blocks from 0, 4096 and 8192, the last with 1808.
    std::array<double, 4096> block;
    for (std::uint64_t first = 0; first < sampleCount; first += block.size()) {
        values(first, std::span(block).first(static_cast<std::size_t>(
                          std::min<std::uint64_t>(block.size(), sampleCount - first))));
    }
}

bool ChannelMeasurement::sampleIsNumber(std::uint64_t index) const {
    return withSampleType(*type, [&](auto sample) {
        // The zero passed in is overwritten with the stored bytes. Integer types skip the read, as
        // each of their bit patterns is a number.
        if constexpr (std::is_floating_point_v<decltype(sample)>) {
            std::memcpy(&sample, data.data() + index * sizeof sample, sizeof sample);
            return std::isfinite(sample);
        }
        return true;
    });
}

void beyondADouble(std::uint32_t channel, const std::string& what) {
    throw ToolError(fmt::format("channel {}: {} lies beyond what a double holds (about 1.8e308 V "
                                "in size)",
                                channel, what));
}

namespace {

// The measurements of a file from its time and its channels, by number.
template <class Chunks>
MeasurementFile measurementsOf(const std::string& path, std::string time,
                               const std::vector<std::pair<std::uint32_t, Chunks>>& channels,
                               std::optional<std::uint32_t> channel) {
    MeasurementFile result;
    result.path = path;
    result.time = std::move(time);
    result.selected = channel;
    std::vector<std::uint32_t> numbers;
    bool found = false;
    for (const auto& [number, chunks] : channels) {
        // Noted before the filter, so that the message about a missing channel can list the ones
        // there are.
        numbers.push_back(number);
        if (channel && number != *channel) {
            continue;
        }
        // Set before the chunks are read: a channel can exist and still hold no measurement, which
        // gets another message.
        found = true;
        if (auto m = readChannel(number, chunks)) {
            // The logger writes one time text into the file and every channel it
            // measured; where either is missing, it cannot be told.
            m->measured = !m->time || result.time.empty() || *m->time == result.time;
            result.channels.push_back(std::move(*m));
        }
    }
    // Must come before the empty test, because an unknown channel also leaves the result empty and
    // would be reported as holding no measurement.
    if (channel && !found) {
        throw ToolError(
            fmt::format("there is no channel {} (channels: {})", *channel, channelList(numbers)));
    }
    if (result.channels.empty()) {
        throw ToolError(channel ? fmt::format("channel {} holds no measurement", *channel)
                                : std::string("holds no measurement"));
    }
    return result;
}

// Faults of reading the measurement name the file.
template <class Read>
MeasurementFile namingThePath(const std::string& path, Read read) {
    // A ToolError already gives its reason and only gains the path; any other standard exception
    // is reported as damage.
    try {
        return read();
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", path, e.what()));
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: damaged: {}", path, e.what()));
    }
}

} // namespace

MeasurementFile readMeasurements(const std::string& path, std::optional<std::uint32_t> channel) {
    // Loaded outside namingThePath(), since the constructor's errors name the path already and
    // would otherwise carry it twice.
    LoadedFile file(path);
    return readMeasurements(file, channel);
}

MeasurementFile readMeasurements(LoadedFile& file, std::optional<std::uint32_t> channel) {
    const std::string& path = file.path();
    return namingThePath(path, [&] {
        // Without this section the time and the list stay empty, and measurementsOf() turns that
        // into its error.
        ScopeSection* scope = file.lsf().scopeSection();
        std::string time;
        std::vector<std::pair<std::uint32_t, LoadedListChunks>> channels;
        if (scope != nullptr) {
            time = readChunk(LoadedListChunks(*scope->list()), MeasurementChunk::time,
                             "the oscilloscope")
                       .value_or("");
            for (ChannelSection& section : scope->channels()) {
                channels.emplace_back(section.number(), LoadedListChunks(*section.list()));
            }
        }
        return measurementsOf(path, std::move(time), channels, channel);
    });
}

MeasurementFile readMeasurementsFromBytes(const std::string& path,
                                          std::span<const std::uint8_t> bytes,
                                          std::optional<std::uint32_t> channel) {
    // Declared outside the lambda because `scope` points into its children. The parse has its own
    // handler, which adds the path itself.
    ChunkLayout root;
    try {
        root = parseRiffLayout(bytes);
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: not a readable LSF file: {}", path, e.what()));
    }
    return namingThePath(path, [&] {
        // As the logger loads it: the first "INST" list of the root, its
        // "SRC " lists sorted by their numbers.
        const auto firstList = [](const ChunkLayout& parent, std::uint32_t group) {
            const auto found =
                std::find_if(parent.children.begin(), parent.children.end(),
                             [&](const ChunkLayout& c) { return c.isList && c.group == group; });
            return found == parent.children.end() ? nullptr : &*found;
        };
        const ChunkLayout* scope = firstList(root, ListGroup::oscilloscope);
        std::string time;
        std::vector<std::pair<std::uint32_t, LayoutListChunks>> channels;
        if (scope != nullptr) {
            time = readChunk(LayoutListChunks(bytes, *scope), MeasurementChunk::time,
                             "the oscilloscope")
                       .value_or("");
            for (const ChunkLayout& list : scope->children) {
                if (list.isList && list.group == ListGroup::channel) {
                    const LayoutListChunks chunks(bytes, list);
                    const auto found = readChunk(chunks, channelNumberChunk, "a channel");
                    // A missing number stops the reading even when one channel was asked for, as
                    // this could be that channel.
                    if (!found) {
                        throw ToolError("a channel has no number (\"NUM \")");
                    }
                    channels.emplace_back(*found, chunks);
                }
            }
            // Channels with equal numbers keep their order in the file, since only the numbers are
            // compared.
            std::stable_sort(channels.begin(), channels.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return measurementsOf(path, std::move(time), channels, channel);
    });
}

void notMeasuredWithTheFile(const MeasurementFile& file, const ChannelMeasurement& m) {
    throw ToolError(fmt::format("{}: channel {} was not measured with this file (at {}): it "
                                "holds an earlier measurement, of {} (a channel disabled on the "
                                "instrument keeps its last one)",
                                file.path, m.channel, file.time, m.time.value_or("")));
}

std::string serialFromFileName(const std::string& path) {
    // Kept in a variable so that the text outlives the parsed name, whose serial is then copied
    // into the result.
    const std::string fileName = std::filesystem::path(path).filename().string();
    const auto name = quellrec::lsf::parseMeasurementFileName(fileName);
    // A time without the second's fraction is no time the logger writes; a shorter fraction
    // than its nine digits is taken, as the time texts take it.
    return name && name->time.fractionDigits > 0 ? std::string(name->serial) : std::string();
}

} // namespace quellrec::tools::lsf
