#pragma once

#include "tool_fixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// One channel's measurement as the logger stores it.
struct StoredChannel {
    std::uint32_t number = 1;
    std::uint32_t rawType = 16;
    std::vector<std::uint8_t> samples;
    double valueMin = -1;
    double valueMax = 1;
    std::int64_t rawMin = 0;
    std::int64_t rawZero = 128;
    std::int64_t rawMax = 255;
    double sampleRate = 1000;
    double preSampleRatio = 0.25;
    bool store = true; // false: the channel exists but holds no measurement
    // The channel's own time; empty: the file's. Another time stands for a
    // channel disabled on the instrument, which keeps an earlier measurement.
    std::string channelTime;
};

// Little-endian bytes of samples of one type.
template <class T>
std::vector<std::uint8_t> sampleBytes(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// 8 bits unsigned, 1 V range, channel 1: raw 0 ... 128 (zero) ... 255 for -1 ... 127/128 V;
// samples 0, 128, 255, 64.
StoredChannel eightBitChannel();
// 12 bits in 16, 2 V range, channel 2: raw 0 ... 2048 (zero) ... 4095 for -2 ... 2 - 1/1024 V;
// samples 2048, 4095, 0, 3072.
StoredChannel twelveBitChannel();
// Real samples at `range` volts: value / range between raw -1 and 1.
StoredChannel realChannel(std::uint32_t number, std::uint32_t rawType,
                          std::vector<std::uint8_t> samples, double range, double ratio);

class MeasurementTest : public ToolTest {
protected:
    static constexpr const char* measuredAt = "2026-12-31T05:00:00.000000001+0000";

    // A file with these channels, measured through the logger's own storing
    // code at `time`, under `name`.
    std::string measured(const std::vector<StoredChannel>& channels,
                         const std::string& name = "measured.lsf",
                         const std::string& time = measuredAt) const;
};

} // namespace quellrec::tools::lsf
