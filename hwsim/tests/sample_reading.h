/*
 * Runs measurements and turns the raw bytes they yield into volts for the tests to compare.
 * measure() starts a record, polls until it is ready, sizes one byte buffer per channel by the
 * width of its raw type and fetches all channels in one call. Each sample then goes through
 * rawAt() and onto the straight line given by the bounds of its channel. The figures at the end
 * work on the resulting vectors alone. Nothing is kept between calls, but bytesOf() and rawAt()
 * must agree on the width of each type.
 */
#pragma once
// Reading a simulated oscilloscope's samples back as values, as a reader of the
// data would, and simple figures of a record.
#include <lumvex/hw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace hwsim::test {

// The ends of the scale in volts and in raw steps. measure() scales by the two ends; rawZero is
// there for tests to check.
struct Bounds {
    double valueMin, valueMax;
    std::int64_t rawMin, rawZero, rawMax;
};

inline Bounds boundsOf(lumvex_hw_handle scope, std::uint16_t ch) {
    return {lumvex_hw_oscilloscope_channel_get_data_value_min(scope, ch),
            lumvex_hw_oscilloscope_channel_get_data_value_max(scope, ch),
            lumvex_hw_oscilloscope_channel_get_data_raw_value_min(scope, ch),
            lumvex_hw_oscilloscope_channel_get_data_raw_value_zero(scope, ch),
            lumvex_hw_oscilloscope_channel_get_data_raw_value_max(scope, ch)};
}

inline std::size_t bytesOf(std::uint32_t rawType) {
    switch (rawType) {
    case 16:
        return 1;
    case 2:
    case 32:
        return 2;
    case 4:
    case 64:
    case 256:
        return 4;
    // Types 8, 128 and 512 land here. An unknown type does too, and rawAt() reads it as an 8-byte
    // double, so the two still agree.
    default:
        return 8;
    }
}

// One raw sample as a double, whatever its type.
inline double rawAt(const std::vector<std::byte>& bytes, std::uint32_t rawType, std::size_t i) {
    // The argument only picks the type to read. The bytes are copied because a byte buffer may not
    // simply be read as another type; `i` counts samples, not bytes.
    auto get = [&](auto v) {
        std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
        return static_cast<double>(v);
    };
    switch (rawType) {
    case 2:
        return get(std::int16_t{});
    case 4:
        return get(std::int32_t{});
    case 8:
        return get(std::int64_t{});
    case 16:
        return get(std::uint8_t{});
    case 32:
        return get(std::uint16_t{});
    case 64:
        return get(std::uint32_t{});
    case 128:
        return get(std::uint64_t{});
    case 256:
        return get(float{});
    default:
        return get(double{});
    }
}

// Runs one measurement and returns every channel's samples as values, scaled
// with the channel's raw and value bounds as a reader of the data would.
inline std::vector<std::vector<double>> measure(lumvex_hw_handle scope) {
    lumvex_hw_oscilloscope_start(scope);
    const auto begin = std::chrono::steady_clock::now();
    while (!lumvex_hw_oscilloscope_is_data_ready(scope)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // After ten seconds the test is marked as failed and the caller gets an empty vector.
        // ASSERT macros cannot be used here, as they need a function that returns void.
        if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(10)) {
            ADD_FAILURE() << "no data";
            return {};
        }
    }
    const std::uint16_t count = lumvex_hw_oscilloscope_get_channel_count(scope);
    const std::uint64_t length = lumvex_hw_oscilloscope_get_record_length(scope);
    std::vector<std::vector<std::byte>> raw(count);
    std::vector<void*> buffers(count);
    for (std::uint16_t ch = 0; ch < count; ++ch) {
        // `raw` already has its final size and a buffer is resized before its address is taken, so
        // the pointers stay valid for the read.
        raw[ch].resize(length *
                       bytesOf(lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, ch)));
        buffers[ch] = raw[ch].data();
    }
    EXPECT_EQ(lumvex_hw_oscilloscope_get_data_raw(scope, buffers.data(), count, 0, length), length);
    std::vector<std::vector<double>> values(count);
    for (std::uint16_t ch = 0; ch < count; ++ch) {
        const Bounds b = boundsOf(scope, ch);
        const std::uint32_t type = lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, ch);
        // The ends are converted before subtracting, as the span of a full 64-bit type would
        // overflow. Example: raw 0 to 4095 over -2 V to 2 V less one step gives 4 / 4096 V per
        // step, so raw 3584 reads as -2 + 3.5 = 1.5 V.
        const double slope = (b.valueMax - b.valueMin) /
                             (static_cast<double>(b.rawMax) - static_cast<double>(b.rawMin));
        for (std::size_t i = 0; i < length; ++i) {
            values[ch].push_back(b.valueMin +
                                 (rawAt(raw[ch], type, i) - static_cast<double>(b.rawMin)) * slope);
        }
    }
    return values;
}

// Crossings of `level` counted with a hysteresis, so that noise near the level
// does not count twice.
inline int crossings(const std::vector<double>& v, double level, double hysteresis) {
    int count = 0;
    // 0 means the signal has not left the band around the level yet, so its first departure is not
    // counted. Inside the band the last side is kept: 0, 0.5, -0.05, -0.5 around 0 with a
    // hysteresis of 0.1 is one crossing.
    int side = 0;
    for (double x : v) {
        const int now = x > level + hysteresis ? 1 : (x < level - hysteresis ? -1 : side);
        if (side != 0 && now != side) {
            ++count;
        }
        side = now;
    }
    return count;
}

// The record must not be empty, here and in minOf(), since the end iterator would be dereferenced.
inline double maxOf(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}
inline double minOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace hwsim::test
