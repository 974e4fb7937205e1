#pragma once

#include <cstdint>

namespace quellrec::app {

// Message identifiers of the status records the logger writes.
namespace statusid {
inline constexpr std::int32_t lookingForHardware = 1050066;
inline constexpr std::int32_t noSuitableInstrument = 1049477;
inline constexpr std::int32_t foundGenerator = 1050067;
inline constexpr std::int32_t noGeneratorSettings = 1050068;
inline constexpr std::int32_t foundOscilloscope = 1050069;
inline constexpr std::int32_t noOscilloscopeSettings = 1050070;
inline constexpr std::int32_t exception = 1050071;
inline constexpr std::int32_t measuring = 1050076;
} // namespace statusid

} // namespace quellrec::app
