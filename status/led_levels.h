#pragma once

#include <cstdint>

namespace quellrec::status {

// Mapping between the 0..255 levels of LED and a device's 0..max_brightness range.

// The raw "brightness" value for `level`, rounded half away from zero.
long levelToRaw(std::uint8_t level, std::int32_t maxBrightness);

// The level for a raw "brightness" value, limited to 0..255. A device whose maximum is 0
// cannot be lit, so every value reads as level 0.
std::uint8_t rawToLevel(int raw, std::int32_t maxBrightness);

} // namespace quellrec::status
