#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace hwsim {

enum class RawKind { Signed, Unsigned, Float };

// One of the library's raw sample types (2, 4, ... 512).
struct RawFormat {
    std::uint32_t type;
    std::uint32_t bytes;
    RawKind kind;
    unsigned maxBits; // most bits of resolution a sample of this type can carry
};

// The format of a raw type number, or null for a number that names none.
const RawFormat* findRawFormat(std::uint32_t type);

// Calls f.template operator()<T>() with the C type of the samples of a raw type number;
// false (and no call) for a number that names none.
template <class F>
bool withSampleType(std::uint32_t type, F&& f) {
    switch (type) {
    case 2:
        f.template operator()<std::int16_t>();
        return true;
    case 4:
        f.template operator()<std::int32_t>();
        return true;
    case 8:
        f.template operator()<std::int64_t>();
        return true;
    case 16:
        f.template operator()<std::uint8_t>();
        return true;
    case 32:
        f.template operator()<std::uint16_t>();
        return true;
    case 64:
        f.template operator()<std::uint32_t>();
        return true;
    case 128:
        f.template operator()<std::uint64_t>();
        return true;
    case 256:
        f.template operator()<float>();
        return true;
    case 512:
        f.template operator()<double>();
        return true;
    default:
        return false;
    }
}

// How a channel's values map onto its raw samples:
// value = (raw - rawZero) * lsb, for integer types; float samples hold value / range.
struct RawScale {
    double valueMin;
    double valueMax;
    std::int64_t rawMin;
    std::int64_t rawZero;
    std::int64_t rawMax;
    unsigned bits; // effective resolution
    double lsb;    // value of one raw step
};

RawScale rawScale(const RawFormat& format, unsigned resolution, double range);

// Quantises values (in the channel's units) into raw samples; values beyond the
// range saturate at the raw extremes as an overdriven input does.
void encodeSamples(const RawFormat& format, const RawScale& scale, std::span<const double> values,
                   std::byte* out);

// Turns raw samples back into values in the channel's units, as encodeSamples made them.
void decodeSamples(const RawFormat& format, const RawScale& scale, const std::byte* in,
                   std::span<double> out);

// Reads `count` samples of a generator waveform as values in -1 ... 1
// (integer types full scale, floats as they are, clamped).
void decodeNormalised(const RawFormat& format, const std::byte* in, std::size_t count,
                      std::span<double> out);

} // namespace hwsim
