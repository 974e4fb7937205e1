#include "waveform.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>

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

// The phase (fraction of a period) of each sample, from its position: i * f /
// rate, with f / rate split into a head of 25 significant bits, whose product
// with any index below 2^28 is exact, a tail, and the residual of the division,
// so that the phase of sample 2^28 is as exact as that of sample 1.
class PhaseByPosition {
public:
    PhaseByPosition(double frequency, double sampleRate, double phase) : phase_(phase) {
        if (sampleRate > 0.0) {
            const double step = frequency / sampleRate;
            const double spread = step * 268435457.0; // 2^28 + 1
            head_ = spread - (spread - step);
            tail_ = (step - head_) + std::fma(-step, sampleRate, frequency) / sampleRate;
        }
    }

    double at(std::uint64_t index) const {
        const auto x = static_cast<double>(index);
        const double whole = head_ * x;
        double p = phase_ + (whole - std::floor(whole)) + tail_ * x;
        p -= std::floor(p);
        return p < 1.0 ? p : 0.0; // a phase just below a whole period may round up to it
    }

private:
    double head_ = 0.0;
    double tail_ = 0.0;
    double phase_;
};

// A positive finite double as odd * 2^exponent.
struct Dyadic {
    std::uint64_t odd;
    int exponent;
};

Dyadic dyadicOf(double x) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);
    const auto whole = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int zeros = std::countr_zero(whole);
    return {whole >> zeros, exponent - 53 + zeros};
}

// Fills out[i] with the signal at sample firstIndex + i, the noise-free part
// from `noiseFree(i)`.
template <class NoiseFree>
void addNoise(const WaveSetup& setup, std::uint64_t firstIndex, std::span<double> out,
              NoiseFree&& noiseFree) {
    const std::uint64_t seed = setup.seed * 0x9E3779B97F4A7C15ull + firstIndex;
    NoiseSource addedNoise(seed ^ 0xA5A5A5A5A5A5A5A5ull);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double v = noiseFree(i);
        if (setup.noise != 0.0) {
            v += setup.noise * addedNoise.next();
        }
        out[i] = v;
    }
}

} // namespace

void renderWave(const WaveSetup& setup, double sampleRate, std::uint64_t firstIndex,
                std::span<double> out) {
    const std::uint64_t seed = setup.seed * 0x9E3779B97F4A7C15ull + firstIndex;
    NoiseSource shapeNoise(seed);
    const PhaseByPosition phase(setup.frequency, sampleRate, setup.phase);
    const double sign = setup.invert ? -1.0 : 1.0;
    addNoise(setup, firstIndex, out, [&](std::size_t i) {
        return setup.offset +
               sign * setup.amplitude * shape(setup, phase.at(firstIndex + i), shapeNoise);
    });
}

std::uint64_t shapeRepeatLength(const WaveSetup& setup, double sampleRate, std::uint64_t limit) {
    if (setup.wave == Waveform::Noise) {
        return 0;
    }
    const double f = std::fabs(setup.frequency);
    if (setup.wave == Waveform::Dc || f == 0.0 || !(sampleRate > 0.0)) {
        return limit >= 1 ? 1 : 0;
    }
    if (!std::isfinite(f) || !std::isfinite(sampleRate)) {
        return 0;
    }
    // f / rate = (F / S) * 2^d exactly, F and S odd; in lowest terms its
    // denominator, S or S * 2^-d, is the number of samples of a whole number of
    // periods.
    const Dyadic num = dyadicOf(f);
    const Dyadic den = dyadicOf(sampleRate);
    const std::uint64_t odd = den.odd / std::gcd(num.odd, den.odd);
    const int shift = num.exponent - den.exponent;
    if (shift >= 0) {
        return odd <= limit ? odd : 0;
    }
    if (-shift >= 64 || odd > (limit >> -shift)) {
        return 0;
    }
    return odd << -shift;
}

void renderWaveFromPeriod(const WaveSetup& setup, std::span<const double> period,
                          std::uint64_t firstIndex, std::span<double> out) {
    const std::uint64_t length = period.size();
    std::uint64_t position = firstIndex % length;
    addNoise(setup, firstIndex, out, [&](std::size_t) {
        const double v = period[position];
        position = position + 1 == length ? 0 : position + 1;
        return v;
    });
}

} // namespace hwsim
