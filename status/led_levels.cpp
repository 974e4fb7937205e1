#include "status/led_levels.h"

#include <algorithm>
#include <cmath>

namespace quellrec::status {

// Both directions compute in single precision and divide before they multiply; the device
// values depend on it (127 and 128 both give 50 on a maximum of 100).
long levelToRaw(std::uint8_t level, std::int32_t maxBrightness) {
    return std::lroundf(static_cast<float>(level) / 255.0f * static_cast<float>(maxBrightness));
}

std::uint8_t rawToLevel(int raw, std::int32_t maxBrightness) {
    if (maxBrightness == 0) {
        return 0;
    }
    const float level = static_cast<float>(raw) / static_cast<float>(maxBrightness) * 255.0f;
    // Limited before rounding so that no float outside the range of long reaches lroundf.
    return static_cast<std::uint8_t>(std::lroundf(std::clamp(level, 0.0f, 255.0f)));
}

} // namespace quellrec::status
