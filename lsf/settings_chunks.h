#pragma once

#include "lsf/measurement_chunks.h"
#include "lsf/riff.h"

#include <cstdint>

namespace quellrec::lsf {

// The lists and chunks of an LSF file that hold its settings, around the chunks a measurement
// writes (lsf/measurement_chunks.h): the group identifiers of the lists and the identifiers of
// the chunks in them. The sections read the file through them, and the lsf tool builds and
// reads the same tree through them.

// The group identifiers of the lists ("RIFF" chunks).
namespace ListGroup {
// The root: the logger does not look at its group.
inline constexpr std::uint32_t file = riffId("LSF ");
inline constexpr std::uint32_t oscilloscope = riffId("INST");
inline constexpr std::uint32_t channel = riffId("SRC ");
// Under the oscilloscope's list and the generator's.
inline constexpr std::uint32_t triggerInput = riffId("TINP");
inline constexpr std::uint32_t generator = riffId("AWG ");
inline constexpr std::uint32_t triggerOutput = riffId("TOUT");
} // namespace ListGroup

namespace SettingsChunk {
// The settings records (lsf/settings_record.h): the current and the next sampler and trigger
// records of the oscilloscope, its channels and its trigger inputs, and the generator's one.
inline constexpr std::uint32_t samplerCurrent = riffId("SACU");
inline constexpr std::uint32_t samplerNext = riffId("SANE");
inline constexpr std::uint32_t triggerCurrent = riffId("TRCU");
inline constexpr std::uint32_t triggerNext = riffId("TRNE");
inline constexpr std::uint32_t generatorSettings = riffId("FGCU");
// The generator's key=value text.
inline constexpr std::uint32_t textSettings = riffId("INIS");
// The generator's waveform: its data format (36 bytes) and its bytes.
inline constexpr std::uint32_t waveformFormat = riffId("FMT ");
inline constexpr std::uint32_t waveformData = riffId("DATA");
// A trigger input's and a trigger output's id, signed 32-bit, and an output's two unsigned
// 32-bit words: enabled, event.
inline constexpr std::uint32_t triggerInputId = riffId("TIID");
inline constexpr std::uint32_t triggerOutputId = riffId("TOID");
inline constexpr std::uint32_t triggerOutputSettings = riffId("TOSE");
// A time the logger does not write: removed from the oscilloscope's list when the file is
// loaded, and from a channel's when its samples are stored.
inline constexpr std::uint32_t staleTime = riffId("TIME");
} // namespace SettingsChunk

// "NUM ": the channel's number, counted from 1.
inline constexpr ValueChunk<std::uint32_t> channelNumberChunk{riffId("NUM "),
                                                              "the channel's number, from 1"};

} // namespace quellrec::lsf
