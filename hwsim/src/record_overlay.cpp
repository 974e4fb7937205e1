#include "record_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <vector>

namespace hwsim {
namespace {

// splitmix64's finaliser: each draw is a hash of what it is for, so that a measurement's
// glitch does not depend on how many measurements or reads came before it.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in 0 ... 1 (excluded).
double unitOf(std::uint64_t hash) {
    return static_cast<double>(hash >> 11) * 0x1.0p-53;
}

void addDrift(const DriftSetup& drift, double seconds, RecordOverlay& o) {
    const double hours = seconds / 3600.0;
    double wander = 0.0;
    if (drift.period > 0.0) {
        // The phase from the remainder, so that it stays exact however long the night.
        wander =
            std::sin(2.0 * std::numbers::pi * (std::fmod(seconds, drift.period) / drift.period));
    }
    // An amplitude shrinks to nothing, never below.
    o.gain = std::max(0.0, 1.0 + drift.amplitudePerHour * hours + drift.amplitudeSwing * wander);
    o.shift = drift.offsetPerHour * hours + drift.offsetSwing * wander;
}

void addGlitch(const GlitchSetup& glitches, std::uint64_t measurement, std::uint64_t recordLength,
               std::uint64_t stream, RecordOverlay& o) {
    const std::uint64_t key = mix(mix(glitches.seed) ^ stream) ^ mix(measurement);
    const bool listed =
        std::ranges::find(glitches.measurements, measurement) != glitches.measurements.end();
    if (!listed && !(unitOf(mix(key)) < glitches.chance)) {
        return;
    }
    o.glitchLength = std::min(glitches.length, recordLength);
    o.glitchStart = mix(key + 1) % (recordLength - o.glitchLength + 1);
    o.glitchAmplitude = glitches.amplitude;
}

} // namespace

RecordOverlay overlayOf(const SignalSetup& signal, double seconds, std::uint64_t measurement,
                        std::uint64_t recordLength, std::uint64_t stream) {
    RecordOverlay o;
    if (signal.drift.any()) {
        addDrift(signal.drift, seconds, o);
    }
    if (signal.glitches.any() && recordLength > 0) {
        addGlitch(signal.glitches, measurement, recordLength, stream, o);
    }
    return o;
}

void copyRepeating(std::span<const std::byte> stored, std::size_t bytes, std::uint64_t start,
                   std::uint64_t count, std::byte* out) {
    const std::uint64_t storedCount = stored.size() / bytes;
    std::uint64_t position = start % storedCount;
    while (count > 0) {
        const std::uint64_t n = std::min(count, storedCount - position);
        std::memcpy(out, stored.data() + position * bytes, n * bytes);
        out += n * bytes;
        count -= n;
        position = 0;
    }
}

namespace {

// What becomes of each value of a stretch of the record.
struct Transform {
    double base, gain, shift, extra;

    bool identity() const { return gain == 1.0 && shift == 0.0 && extra == 0.0; }
    double operator()(double v) const {
        // Kept exact where only a glitch is added.
        return (gain == 1.0 && shift == 0.0 ? v : base + gain * (v - base) + shift) + extra;
    }
};

struct Stretch {
    std::span<const std::byte> stored;
    const RawFormat& format;
    const RawScale& scale;
};

// Each sample decoded, changed and encoded again.
void copyComputed(const Stretch& r, const Transform& t, std::uint64_t start, std::uint64_t count,
                  std::byte* out) {
    // Small enough for the stack and the first-level cache.
    constexpr std::size_t block = 2048;
    std::array<double, block> values;
    const std::size_t bytes = r.format.bytes;
    const std::uint64_t storedCount = r.stored.size() / bytes;
    std::uint64_t position = start % storedCount;
    while (count > 0) {
        const auto n = static_cast<std::size_t>(
            std::min({count, std::uint64_t{block}, storedCount - position}));
        const std::span<double> part(values.data(), n);
        decodeSamples(r.format, r.scale, r.stored.data() + position * bytes, part);
        for (double& v : part) {
            v = t(v);
        }
        encodeSamples(r.format, r.scale, part, out);
        out += n * bytes;
        count -= n;
        position = position + n == storedCount ? 0 : position + n;
    }
}

// Samples of up to 16 bits: each raw code is changed once, into a table, and the samples
// are looked up in it; on a long record that costs little more than a copy.
template <class T>
void copyMapped(const Stretch& r, const Transform& t, std::uint64_t start, std::uint64_t count,
                std::byte* out) {
    const std::int64_t lowest = r.scale.rawMin;
    const auto size = static_cast<std::size_t>(r.scale.rawMax - lowest + 1);
    std::vector<T> table(size);
    for (std::size_t i = 0; i < size; ++i) {
        table[i] = static_cast<T>(lowest + static_cast<std::int64_t>(i));
    }
    std::vector<double> values(size);
    decodeSamples(r.format, r.scale, reinterpret_cast<const std::byte*>(table.data()), values);
    for (double& v : values) {
        v = t(v);
    }
    encodeSamples(r.format, r.scale, values, reinterpret_cast<std::byte*>(table.data()));

    const std::uint64_t storedCount = r.stored.size() / sizeof(T);
    const auto last = static_cast<std::int64_t>(size) - 1;
    std::uint64_t position = start % storedCount;
    while (count > 0) {
        const std::uint64_t n = std::min(count, storedCount - position);
        const std::byte* in = r.stored.data() + position * sizeof(T);
        for (std::uint64_t i = 0; i < n; ++i) {
            T code;
            std::memcpy(&code, in + i * sizeof(T), sizeof(T));
            // Every stored code is within the scale; clamped all the same.
            const auto index =
                std::clamp<std::int64_t>(static_cast<std::int64_t>(code) - lowest, 0, last);
            std::memcpy(out + i * sizeof(T), &table[static_cast<std::size_t>(index)], sizeof(T));
        }
        out += n * sizeof(T);
        count -= n;
        position = 0;
    }
}

void copyStretch(const Stretch& r, const Transform& t, std::uint64_t start, std::uint64_t count,
                 std::byte* out) {
    if (count == 0) {
        return;
    }
    if (t.identity()) {
        copyRepeating(r.stored, r.format.bytes, start, count, out);
        return;
    }
    // A table pays when the stretch is longer than the table.
    if (r.format.kind == RawKind::Float || r.scale.bits > 16 ||
        count < (std::uint64_t{2} << r.scale.bits)) {
        copyComputed(r, t, start, count, out);
        return;
    }
    withSampleType(r.format.type, [&]<class T>() {
        if constexpr (std::is_integral_v<T>) {
            copyMapped<T>(r, t, start, count, out);
        }
    });
}

} // namespace

void copyWithOverlay(std::span<const std::byte> stored, const RawFormat& format,
                     const RawScale& scale, double base, const RecordOverlay& overlay,
                     std::uint64_t start, std::uint64_t count, std::byte* out) {
    const Stretch record{stored, format, scale};
    const Transform drift{base, overlay.gain, overlay.shift, 0.0};
    Transform glitch = drift;
    glitch.extra = overlay.glitchAmplitude;
    // Before the glitch, the glitch, after it.
    const std::uint64_t end = start + count;
    const std::uint64_t from = std::clamp(overlay.glitchStart, start, end);
    const std::uint64_t to = std::clamp(overlay.glitchStart + overlay.glitchLength, from, end);
    copyStretch(record, drift, start, from - start, out);
    copyStretch(record, glitch, from, to - from, out + (from - start) * format.bytes);
    copyStretch(record, drift, to, end - to, out + (to - start) * format.bytes);
}

} // namespace hwsim
