#pragma once

#include <cstdint>
#include <span>

namespace hwsim {

enum class Waveform { Sine, Triangle, Square, Dc, Noise, Pulse, Arbitrary };

// A periodic signal: offset + amplitude * shape(phase), plus uniform noise.
struct WaveSetup {
    Waveform wave = Waveform::Sine;
    double frequency = 0.0; // periods per second
    double amplitude = 0.0; // peak of the shape
    double offset = 0.0;
    double symmetry = 0.5;             // rising part of a triangle, high part of a square
    double width = 0.5;                // high part of a pulse, as a fraction of the period
    double phase = 0.0;                // start of the record, as a fraction of the period
    double noise = 0.0;                // peak of the uniform noise added
    bool invert = false;               // the shape is negated, the offset kept
    std::span<const double> arbitrary; // one period, values -1 ... 1
    std::uint64_t seed = 1;            // noise is repeatable per seed
};

// Fills `out` with samples firstIndex, firstIndex + 1, ... of the signal
// sampled at `sampleRate` from time 0. Noise depends on the seed and firstIndex.
// Each sample's phase is computed from its position, so no error builds up
// along a record.
void renderWave(const WaveSetup& setup, double sampleRate, std::uint64_t firstIndex,
                std::span<double> out);

// The smallest number of samples after which the shape, sampled at
// `sampleRate`, repeats exactly (1 for a constant), or 0 when it does not
// repeat within `limit` samples: a noise shape, or a frequency whose ratio to
// the rate is a fraction with a larger denominator. Added noise is not looked at.
std::uint64_t shapeRepeatLength(const WaveSetup& setup, double sampleRate, std::uint64_t limit);

// As renderWave, with the noise-free part read by position from `period`: the
// first period.size() samples of the signal without its added noise, after
// which it repeats. The added noise is the same as renderWave's.
void renderWaveFromPeriod(const WaveSetup& setup, std::span<const double> period,
                          std::uint64_t firstIndex, std::span<double> out);

} // namespace hwsim
