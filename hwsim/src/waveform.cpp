#include "waveform.h"

#include <cmath>
#include <numbers>

namespace hwsim {
namespace {

// xorshift64*: fast, repeatable noise; the quality needs are modest.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed == 0 ? 0x9E3779B97F4A7C15ull : seed) {}
    // Uniform in -1 ... 1.
    double next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const std::uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state_;
};

double shape(const WaveSetup& s, double p, NoiseSource& noise) {
    switch (s.wave) {
    case Waveform::Sine:
        return std::sin(2.0 * std::numbers::pi * p);
    case Waveform::Triangle:
        if (s.symmetry <= 0.0) {
            return 1.0 - 2.0 * p;
        }
        if (s.symmetry >= 1.0) {
            return -1.0 + 2.0 * p;
        }
        return p < s.symmetry ? -1.0 + 2.0 * p / s.symmetry
                              : 1.0 - 2.0 * (p - s.symmetry) / (1.0 - s.symmetry);
    case Waveform::Square:
        return p < s.symmetry ? 1.0 : -1.0;
    case Waveform::Dc:
        return 1.0;
    case Waveform::Noise:
        return noise.next();
    case Waveform::Pulse:
        return p < s.width ? 1.0 : 0.0;
    case Waveform::Arbitrary: {
        if (s.arbitrary.empty()) {
            return 0.0;
        }
        auto index = static_cast<std::size_t>(p * static_cast<double>(s.arbitrary.size()));
        return s.arbitrary[index < s.arbitrary.size() ? index : s.arbitrary.size() - 1];
    }
    }
    return 0.0;
}

} // namespace

void renderWave(const WaveSetup& setup, double sampleRate, std::uint64_t firstIndex,
                std::span<double> out) {
    const std::uint64_t seed = setup.seed * 0x9E3779B97F4A7C15ull + firstIndex;
    NoiseSource shapeNoise(seed);
    NoiseSource addedNoise(seed ^ 0xA5A5A5A5A5A5A5A5ull);
    const double step = sampleRate > 0.0 ? setup.frequency / sampleRate : 0.0;
    const double sign = setup.invert ? -1.0 : 1.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double p = setup.phase + step * static_cast<double>(firstIndex + i);
        p -= std::floor(p);
        double v = setup.offset + sign * setup.amplitude * shape(setup, p, shapeNoise);
        if (setup.noise != 0.0) {
            v += setup.noise * addedNoise.next();
        }
        out[i] = v;
    }
}

} // namespace hwsim
