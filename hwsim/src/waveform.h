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
void renderWave(const WaveSetup& setup, double sampleRate, std::uint64_t firstIndex,
                std::span<double> out);

} // namespace hwsim
