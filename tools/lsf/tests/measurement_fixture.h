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
};

// Little-endian bytes of samples of one type.
template <class T>
std::vector<std::uint8_t> sampleBytes(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

class MeasurementTest : public ToolTest {
protected:
    static constexpr const char* measuredAt = "2026-12-31T05:00:00.000000001+0000";

    // A file with these channels, measured through the logger's own storing
    // code, under `name`.
    std::string measured(const std::vector<StoredChannel>& channels,
                         const std::string& name = "measured.lsf") const;
};

} // namespace quellrec::tools::lsf
