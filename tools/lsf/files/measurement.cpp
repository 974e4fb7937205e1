#include "tools/lsf/files/measurement.h"

#include "lsf/channel_section.h"
#include "tools/lsf/files/chunk_data.h"
#include "tools/lsf/files/loaded_file.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

template <class T>
void convert(const ChannelMeasurement& m, std::uint64_t first, std::span<double> out) {
    const double zero = static_cast<double>(m.rawZero);
    // The value of one raw step above and below raw zero; for the logger's
    // integer samples both are the value of the lowest bit.
    const double stepUp = m.valueMax / (static_cast<double>(m.rawMax) - zero);
    const double stepDown = m.valueMin / (static_cast<double>(m.rawMin) - zero);
    const std::uint8_t* at = m.data.data() + first * sizeof(T);
    for (double& value : out) {
        T raw;
        std::memcpy(&raw, at, sizeof(T));
        at += sizeof(T);
        const double fromZero = static_cast<double>(raw) - zero;
        value = fromZero * (fromZero >= 0 ? stepUp : stepDown);
    }
}

std::string channelList(const std::vector<std::uint32_t>& numbers) {
    return numbers.empty() ? "none" : fmt::format("{}", fmt::join(numbers, ", "));
}

// The measurement chunks of one channel; none without a "DATA" chunk.
std::optional<ChannelMeasurement> readChannel(ChannelSection& section) {
    const Lumvex::Core::RIFFChunk& list = *section.list();
    const std::string where = fmt::format("channel {}", section.number());
    if (!findChild(list, riffId("DATA"))) {
        return std::nullopt;
    }
    const auto require = [&](const char(&id)[5], std::initializer_list<std::size_t> sizes) {
        auto data = childData(list, id, sizes, where);
        if (!data) {
            throw ToolError(fmt::format("{}: the measurement has no \"{}\"", where, id));
        }
        return *data;
    };
    ChannelMeasurement m;
    m.channel = section.number();
    m.sampleRate = wordAt<double>(require("SAFR", {8}), 0);
    if (!std::isfinite(m.sampleRate) || m.sampleRate <= 0) {
        throw ToolError(
            fmt::format("{}: the sample rate {} is not a positive number", where, m.sampleRate));
    }
    m.preTriggerSamples = wordAt<std::int64_t>(require("PRSA", {8}), 0);
    m.sampleCount = wordAt<std::uint64_t>(require("DASI", {8}), 0);
    if (!std::isfinite(m.timeOf(0)) ||
        !std::isfinite(m.timeOf(static_cast<std::int64_t>(m.sampleCount)))) {
        throw ToolError(
            fmt::format("{}: at {} Hz, the samples lie beyond any time", where, m.sampleRate));
    }
    const auto format = wordAt<MeasurementFormat>(require("FMT ", {sizeof(MeasurementFormat)}), 0);
    m.type = findSampleType(format.typeCode);
    if (m.type == nullptr) {
        throw ToolError(fmt::format("{}: 0x{:04X} names no sample type", where, format.typeCode));
    }
    m.rawMin = format.rawMin;
    m.rawZero = format.rawZero;
    m.rawMax = format.rawMax;
    const std::vector<std::uint8_t> bounds = require("BNDS", {16});
    m.valueMin = wordAt<double>(bounds, 0);
    m.valueMax = wordAt<double>(bounds, 8);
    // Raw zero stands for 0 and lies between the raw values of the bounds.
    const bool ordered = m.rawMin < m.rawZero && m.rawZero < m.rawMax;
    if (!ordered || !std::isfinite(m.valueMin) || !std::isfinite(m.valueMax)) {
        throw ToolError(fmt::format(
            "{}: the scale (raw min {}, zero {}, max {} for {} to {} V) does not give values: {}",
            where, m.rawMin, m.rawZero, m.rawMax, m.valueMin, m.valueMax,
            ordered ? "the bounds must be finite numbers"
                    : "it needs raw min < raw zero < raw max"));
    }
    m.data = require("DATA", {});
    // A trailing part of a sample is stored but counts for nothing.
    if (m.sampleCount != m.data.size() / m.type->bytesPerSample) {
        throw ToolError(fmt::format("{}: \"DASI\" counts {} samples, \"DATA\" holds {}", where,
                                    m.sampleCount, m.data.size() / m.type->bytesPerSample));
    }
    return m;
}

} // namespace

void ChannelMeasurement::values(std::uint64_t first, std::span<double> out) const {
    const bool isSigned = type->kind == SampleType::Kind::Signed;
    if (type->kind == SampleType::Kind::Real) {
        return type->bytesPerSample == 4 ? convert<float>(*this, first, out)
                                         : convert<double>(*this, first, out);
    }
    switch (type->bytesPerSample) {
    case 1:
        return convert<std::uint8_t>(*this, first, out);
    case 2:
        return isSigned ? convert<std::int16_t>(*this, first, out)
                        : convert<std::uint16_t>(*this, first, out);
    case 4:
        return isSigned ? convert<std::int32_t>(*this, first, out)
                        : convert<std::uint32_t>(*this, first, out);
    default:
        return isSigned ? convert<std::int64_t>(*this, first, out)
                        : convert<std::uint64_t>(*this, first, out);
    }
}

MeasurementFile readMeasurements(const std::string& path, std::optional<std::uint32_t> channel) {
    LoadedFile file(path);
    MeasurementFile result;
    result.path = path;
    result.selected = channel;
    ScopeSection* scope = file.lsf().scopeSection();
    std::vector<std::uint32_t> numbers;
    bool found = false;
    try {
        if (scope != nullptr) {
            if (auto time = childData(*scope->list(), "TIMS", {}, "the oscilloscope")) {
                result.time.assign(time->begin(), time->end());
            }
            for (ChannelSection& section : scope->channels()) {
                numbers.push_back(section.number());
                if (channel && section.number() != *channel) {
                    continue;
                }
                found = true;
                if (auto m = readChannel(section)) {
                    result.channels.push_back(std::move(*m));
                }
            }
        }
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", path, e.what()));
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: damaged: {}", path, e.what()));
    }
    if (channel && !found) {
        throw ToolError(fmt::format("{}: there is no channel {} (channels: {})", path, *channel,
                                    channelList(numbers)));
    }
    if (result.channels.empty()) {
        throw ToolError(channel ? fmt::format("{}: channel {} holds no measurement", path, *channel)
                                : fmt::format("{}: holds no measurement", path));
    }
    return result;
}

std::string serialFromFileName(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t split = name.rfind('_');
    if (split == std::string::npos || !name.ends_with(".lsf")) {
        return {};
    }
    const std::string_view time(name.data(), split);
    const std::string_view serial(name.data() + split + 1, name.size() - split - 1 - 4);
    const auto digits = [](std::string_view text) {
        return !text.empty() &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The measurement time with ":" and "." made "-": "2024-05-17T09-03-27-041275613+0200".
    constexpr std::string_view shape = "dddd-dd-ddTdd-dd-dd-";
    const bool timeShaped = time.size() > shape.size() + 5 &&
                            std::equal(shape.begin(), shape.end(), time.begin(),
                                       [](char want, char c) {
                                           return want == 'd' ? c >= '0' && c <= '9' : c == want;
                                       }) &&
                            digits(time.substr(shape.size(), time.size() - shape.size() - 5)) &&
                            (time[time.size() - 5] == '+' || time[time.size() - 5] == '-') &&
                            digits(time.substr(time.size() - 4));
    return timeShaped && digits(serial) ? std::string(serial) : std::string();
}

} // namespace quellrec::tools::lsf
