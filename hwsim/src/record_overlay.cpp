#include "record_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

void copyWithOverlay(std::span<const std::byte> stored, const RawFormat& format,
                     const RawScale& scale, double base, const RecordOverlay& overlay,
                     std::uint64_t start, std::uint64_t count, std::byte* out) {
    // Small enough for the stack and the first-level cache.
    constexpr std::size_t block = 2048;
    std::array<double, block> values;
    const std::uint64_t storedCount = stored.size() / format.bytes;
    const std::uint64_t glitchEnd = overlay.glitchStart + overlay.glitchLength;
    std::uint64_t position = start % storedCount;
    std::uint64_t index = start;
    while (count > 0) {
        const auto n = static_cast<std::size_t>(
            std::min({count, std::uint64_t{block}, storedCount - position}));
        const std::span<double> part(values.data(), n);
        decodeSamples(format, scale, stored.data() + position * format.bytes, part);
        if (overlay.drifts()) {
            for (double& v : part) {
                v = base + overlay.gain * (v - base) + overlay.shift;
            }
        }
        const std::uint64_t from = std::max(index, overlay.glitchStart);
        const std::uint64_t to = std::min(index + n, glitchEnd);
        for (std::uint64_t i = from; i < to; ++i) {
            part[i - index] += overlay.glitchAmplitude;
        }
        encodeSamples(format, scale, part, out);
        out += n * format.bytes;
        count -= n;
        index += n;
        position = position + n == storedCount ? 0 : position + n;
    }
}

} // namespace hwsim
