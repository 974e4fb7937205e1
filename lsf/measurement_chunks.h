#pragma once

#include "lsf/riff.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quellrec::lsf {

// The chunks a measurement writes into a channel's "SRC " list (and the time
// also into the oscilloscope's "INST" list): their identifiers, the sizes
// their data may have and what they mean. ChannelSection writes them and the
// lsf tool reads them through these constants only. Numbers are little-endian,
// as the logger's hosts hold them in memory.

// The 40 bytes of a channel's "FMT ": the sample type code (with bit 0x2000,
// see measurementTypeCode) and the raw values that stand for the lowest
// value, for zero and for the highest value ("BNDS").
struct MeasurementFormat {
    std::uint32_t unused = 1;
    std::uint16_t typeCode = 0;
    std::uint8_t reserved[10] = {};
    std::int64_t rawMin = 0;
    std::int64_t rawZero = 0;
    std::int64_t rawMax = 0;
};
static_assert(sizeof(MeasurementFormat) == 40 && offsetof(MeasurementFormat, rawMin) == 16);

// The 16 bytes of "BNDS": the lowest and the highest value the raw range
// stands for, lowest first.
struct MeasurementBounds {
    double lowest = 0;
    double highest = 0;
};
static_assert(sizeof(MeasurementBounds) == 16);

// The word "DATY" holds whatever the samples are; their type is in "FMT ".
inline constexpr std::uint16_t dataTypeMark = 0x2005;

// A chunk whose data is one value of T.
template <class T>
struct ValueChunk {
    static_assert(std::is_trivially_copyable_v<T>);
    using Value = T;
    static constexpr std::array<std::uint32_t, 1> sizes{sizeof(T)};
    template <class U>
    static constexpr bool holds = std::is_same_v<U, T>;

    std::uint32_t id;
    std::string_view meaning;

    // `data` has one of `sizes`.
    static Value read(std::span<const std::uint8_t> data) {
        T value;
        std::memcpy(&value, data.data(), sizeof value);
        return value;
    }
};

// The resolution in bits: first set as an unsigned 64-bit value, then
// rewritten as an unsigned 32-bit one when the samples are stored.
struct ResolutionChunk {
    using Value = std::uint64_t;
    static constexpr std::array<std::uint32_t, 2> sizes{4, 8};
    template <class U>
    static constexpr bool holds = std::is_same_v<U, std::uint32_t> || std::is_same_v<U, Value>;

    std::uint32_t id;
    std::string_view meaning;

    static Value read(std::span<const std::uint8_t> data) {
        if (data.size() == sizeof(std::uint32_t)) {
            return ValueChunk<std::uint32_t>::read(data);
        }
        return ValueChunk<Value>::read(data);
    }
};

// Text of any length, without a terminating zero.
struct TextChunk {
    using Value = std::string;
    static constexpr std::array<std::uint32_t, 0> sizes{};

    std::uint32_t id;
    std::string_view meaning;

    static Value read(std::span<const std::uint8_t> data) {
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
};

// Bytes of any count.
struct BytesChunk {
    using Value = std::vector<std::uint8_t>;
    static constexpr std::array<std::uint32_t, 0> sizes{};

    std::uint32_t id;
    std::string_view meaning;

    static Value read(std::span<const std::uint8_t> data) { return {data.begin(), data.end()}; }
};

// Every chunk of a measurement: X(constant, chunk type, identifier, meaning).
// The constants and the table below are both made from this one list.
#define QUELLREC_MEASUREMENT_CHUNKS(X)                                                             \
    X(time, TextChunk, "TIMS", "the measurement time text, without a terminating zero")            \
    X(sampleRate, ValueChunk<double>, "SAFR", "the sample rate in hertz")                          \
    X(resolution, ResolutionChunk, "RESO",                                                         \
      "the resolution in bits: 8 bytes as set, 4 once the samples are stored")                     \
    X(sampleCount, ValueChunk<std::uint64_t>, "DASI", "the number of samples")                     \
    X(dataType, ValueChunk<std::uint16_t>, "DATY", "dataTypeMark, whatever the samples are")       \
    X(format, ValueChunk<MeasurementFormat>, "FMT ",                                               \
      "the sample type and the raw values of the lowest value, zero and the highest value")        \
    X(bounds, ValueChunk<MeasurementBounds>, "BNDS",                                               \
      "the lowest and the highest value the raw range stands for")                                 \
    X(preTriggerSamples, ValueChunk<std::int64_t>, "PRSA",                                         \
      "the number of samples before the trigger point")                                            \
    X(data, BytesChunk, "DATA", "the raw samples, one after the other, as delivered")

namespace MeasurementChunk {
#define QUELLREC_MEASUREMENT_CHUNK_CONSTANT(constant, Type, identifier, text)                      \
    inline constexpr Type constant{riffId(identifier), text};
QUELLREC_MEASUREMENT_CHUNKS(QUELLREC_MEASUREMENT_CHUNK_CONSTANT)
#undef QUELLREC_MEASUREMENT_CHUNK_CONSTANT
} // namespace MeasurementChunk

// One row of the table: a chunk whatever its type.
struct MeasurementChunkInfo {
    std::uint32_t id;
    // The data sizes allowed; empty: any size.
    std::span<const std::uint32_t> sizes;
    std::string_view meaning;
};

#define QUELLREC_MEASUREMENT_CHUNK_ROW(constant, Type, identifier, text)                           \
    MeasurementChunkInfo{MeasurementChunk::constant.id, Type::sizes,                               \
                         MeasurementChunk::constant.meaning},
inline constexpr std::array measurementChunks{
    QUELLREC_MEASUREMENT_CHUNKS(QUELLREC_MEASUREMENT_CHUNK_ROW)};
#undef QUELLREC_MEASUREMENT_CHUNK_ROW

} // namespace quellrec::lsf
