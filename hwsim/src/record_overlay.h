#pragma once

#include "raw_format.h"
#include "scenario.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace hwsim {

// What one measurement lays over a channel's record: the drift of its amplitude and offset
// at the measurement's time, and a glitch. The record itself stays as computed once per
// change of settings; the overlay is applied while its samples are copied out.
struct RecordOverlay {
    double gain = 1.0;  // of the signal about its offset
    double shift = 0.0; // added to the offset
    std::uint64_t glitchStart = 0;
    std::uint64_t glitchLength = 0; // 0: no glitch
    double glitchAmplitude = 0.0;

    bool drifts() const { return gain != 1.0 || shift != 0.0; }
    bool identity() const { return !drifts() && glitchLength == 0; }
};

// The overlay of a channel's measurement number `measurement` (from 1), started at night
// time `seconds`, on a record of `recordLength` samples. `stream` tells the channel's draws
// of glitches from every other channel's.
RecordOverlay overlayOf(const SignalSetup& signal, double seconds, std::uint64_t measurement,
                        std::uint64_t recordLength, std::uint64_t stream);

// Copies `count` samples of `bytes` each from position `start` of a record that repeats
// `stored`.
void copyRepeating(std::span<const std::byte> stored, std::size_t bytes, std::uint64_t start,
                   std::uint64_t count, std::byte* out);

// As copyRepeating, with the overlay laid over the samples; `base` is the signal's offset,
// about which its amplitude drifts.
void copyWithOverlay(std::span<const std::byte> stored, const RawFormat& format,
                     const RawScale& scale, double base, const RecordOverlay& overlay,
                     std::uint64_t start, std::uint64_t count, std::byte* out);

} // namespace hwsim
