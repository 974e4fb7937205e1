/*
 * Converts between values in a channel's units and packed raw samples, in both directions.
 * rawScale() works out the step and the raw extremes once from the format, resolution and range;
 * encodeSamples() and decodeSamples() must then be given the same scale. withSampleType() picks
 * the C type, and one template per kind of number does the loop. decodeNormalised() needs no
 * scale, since it maps a type's own full range onto -1 ... 1.
 */
#include "raw_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace hwsim {
namespace {

// The type numbers must match the cases of withSampleType(). For floats maxBits is the width of
// the significand, 24 or 53.
constexpr std::array formats{
    RawFormat{2, 2, RawKind::Signed, 16},
    RawFormat{4, 4, RawKind::Signed, 32},
    RawFormat{8, 8, RawKind::Signed, 64},
    RawFormat{16, 1, RawKind::Unsigned, 8},
    RawFormat{32, 2, RawKind::Unsigned, 16},
    RawFormat{64, 4, RawKind::Unsigned, 32},
    // The raw extremes are reported as signed 64-bit values, so an unsigned
    // 64-bit sample carries at most 63 bits.
    RawFormat{128, 8, RawKind::Unsigned, 63},
    RawFormat{256, 4, RawKind::Float, 24},
    RawFormat{512, 8, RawKind::Float, 53},
};

// Saturating conversion of an already rounded double to a raw code.
std::int64_t clampCode(double code, std::int64_t lo, std::int64_t hi) {
    if (!(code > static_cast<double>(lo))) { // NaN lands at the bottom
        return lo;
    }
    // With >=, because INT64_MAX becomes 2^63 as a double: a code of exactly 2^63 must stop here,
    // as the cast below would overflow.
    if (code >= static_cast<double>(hi)) {
        return hi;
    }
    return static_cast<std::int64_t>(code);
}

template <class T>
void store(std::byte* out, std::size_t index, T value) {
    // memcpy, because `out` is a byte buffer that need not be aligned for T.
    std::memcpy(out + index * sizeof(T), &value, sizeof(T));
}

template <class T>
void encodeInteger(const RawScale& s, std::span<const double> values, std::byte* out) {
    const double perValue = 1.0 / s.lsb;
    const double zero = static_cast<double>(s.rawZero);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // With range 1 and 8 unsigned bits, lsb is 1/128 and zero is 128: 0.5 becomes 64 + 128 =
        // 192, while 1.0 gives 256 and saturates at 255.
        const double code = std::nearbyint(values[i] * perValue) + zero;
        store<T>(out, i, static_cast<T>(clampCode(code, s.rawMin, s.rawMax)));
    }
}

template <class T>
void encodeFloat(const RawScale& s, double range, std::span<const double> values, std::byte* out) {
    // A float sample is still rounded to the channel's resolution: 8 bits leave 128 steps on each
    // side of zero.
    const double steps = std::ldexp(1.0, static_cast<int>(s.bits) - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double v = std::nearbyint(values[i] / range * steps) / steps;
        // std::clamp would pass NaN through, so it is sent to the bottom first, as clampCode()
        // does.
        v = std::isnan(v) ? -1.0 : std::clamp(v, -1.0, 1.0);
        store<T>(out, i, static_cast<T>(v));
    }
}

template <class T>
T load(const std::byte* in, std::size_t index) {
    T value;
    std::memcpy(&value, in + index * sizeof(T), sizeof(T));
    return value;
}

template <class T>
void decodeInteger(const RawScale& s, const std::byte* in, std::span<double> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The cast keeps unsigned 64-bit codes intact because they use at most 63 bits.
        const auto steps = static_cast<std::int64_t>(load<T>(in, i)) - s.rawZero;
        out[i] = static_cast<double>(steps) * s.lsb;
    }
}

template <class T>
void decodeFloat(double range, const std::byte* in, std::span<double> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<double>(load<T>(in, i)) * range;
    }
}

template <class T>
void decodeAs(const std::byte* in, std::size_t count, std::span<double> out, double zero,
              double fullScale) {
    for (std::size_t i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, in + i * sizeof(T), sizeof(T));
        const double x = (static_cast<double>(v) - zero) / fullScale;
        // A NaN in a waveform reads as 0, and infinities end at -1 or 1.
        out[i] = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, 1.0);
    }
}

template <class T>
void decodeIntegerType(const std::byte* in, std::size_t count, std::span<double> out) {
    if constexpr (std::numeric_limits<T>::is_signed) {
        // For 16 bits 32767 gives exactly 1; -32768 falls just below -1 and is clamped.
        decodeAs<T>(in, count, out, 0.0, static_cast<double>(std::numeric_limits<T>::max()));
    } else {
        // For 8 bits half is 128: 0 reads as -1, 128 as 0 and 255 as about 0.992.
        const double half = std::ldexp(1.0, std::numeric_limits<T>::digits - 1);
        decodeAs<T>(in, count, out, half, half);
    }
}

} // namespace

const RawFormat* findRawFormat(std::uint32_t type) {
    auto it = std::find_if(formats.begin(), formats.end(),
                           [&](const RawFormat& f) { return f.type == type; });
    // Points into the static table, so it stays valid and the caller does not own it.
    return it == formats.end() ? nullptr : &*it;
}

RawScale rawScale(const RawFormat& format, unsigned resolution, double range) {
    RawScale s{};
    // Asking type 16 for 12 bits gives 8; asking for 0 gives 1.
    s.bits = std::clamp(resolution, 1u, format.maxBits);
    const double steps = std::ldexp(1.0, static_cast<int>(s.bits) - 1);
    s.lsb = range / steps;
    s.valueMin = -range;
    switch (format.kind) {
    case RawKind::Float:
        s.valueMax = range;
        s.rawMin = -1;
        s.rawZero = 0;
        s.rawMax = 1;
        break;
    case RawKind::Signed:
        // Integer codes have one step fewer above zero than below, so the top value is one lsb
        // short of the range.
        s.valueMax = range - s.lsb;
        // At 64 bits the shifted 1 would already be the minimum, and negating that overflows.
        s.rawMin = s.bits == 64 ? std::numeric_limits<std::int64_t>::min()
                                : -(std::int64_t{1} << (s.bits - 1));
        s.rawZero = 0;
        s.rawMax = s.bits == 64 ? std::numeric_limits<std::int64_t>::max()
                                : (std::int64_t{1} << (s.bits - 1)) - 1;
        break;
    case RawKind::Unsigned:
        s.valueMax = range - s.lsb;
        s.rawMin = 0;
        s.rawZero = std::int64_t{1} << (s.bits - 1);
        // Shifted as unsigned, since 63 bits need 2^63 before the 1 is taken off.
        s.rawMax = static_cast<std::int64_t>((std::uint64_t{1} << s.bits) - 1);
        break;
    }
    return s;
}

void encodeSamples(const RawFormat& format, const RawScale& scale, std::span<const double> values,
                   std::byte* out) {
    withSampleType(format.type, [&]<class T>() {
        if constexpr (std::is_floating_point_v<T>) {
            // The scale has no range field; rawScale() stores it negated in valueMin for each
            // kind.
            encodeFloat<T>(scale, -scale.valueMin, values, out);
        } else {
            encodeInteger<T>(scale, values, out);
        }
    });
}

void decodeSamples(const RawFormat& format, const RawScale& scale, const std::byte* in,
                   std::span<double> out) {
    withSampleType(format.type, [&]<class T>() {
        if constexpr (std::is_floating_point_v<T>) {
            decodeFloat<T>(-scale.valueMin, in, out);
        } else {
            decodeInteger<T>(scale, in, out);
        }
    });
}

void decodeNormalised(const RawFormat& format, const std::byte* in, std::size_t count,
                      std::span<double> out) {
    withSampleType(format.type, [&]<class T>() {
        if constexpr (std::is_floating_point_v<T>) {
            decodeAs<T>(in, count, out, 0.0, 1.0);
        } else {
            decodeIntegerType<T>(in, count, out);
        }
    });
}

} // namespace hwsim
