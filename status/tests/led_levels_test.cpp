#include "status/led_levels.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

using namespace quellrec::status;

struct LevelCase {
    std::int32_t maxBrightness;
    std::uint8_t level;
    long raw;
};

TEST(LedLevels, LevelToRaw) {
    const LevelCase cases[] = {
        {255, 80, 80},  {255, 0, 0},    {255, 255, 255}, {100, 255, 100}, {100, 80, 31},
        {100, 127, 50}, {100, 128, 50}, {100, 1, 0},     {100, 2, 1},     {100, 0, 0},
        {1, 127, 0},    {1, 128, 1},    {1, 255, 1},     {1, 0, 0},       {0, 255, 0},
        {0, 128, 0},    {-5, 255, -5},
    };
    for (const LevelCase& c : cases) {
        EXPECT_EQ(levelToRaw(c.level, c.maxBrightness), c.raw)
            << "max " << c.maxBrightness << ", level " << int(c.level);
    }
}

TEST(LedLevels, LevelsPassUnchangedOnAFullRangeDevice) {
    for (int level = 0; level <= 255; ++level) {
        EXPECT_EQ(levelToRaw(static_cast<std::uint8_t>(level), 255), level);
        EXPECT_EQ(rawToLevel(level, 255), level);
    }
}

struct RawCase {
    std::int32_t maxBrightness;
    int raw;
    int level;
};

TEST(LedLevels, RawToLevelIsLimitedToTheLevelRange) {
    const RawCase cases[] = {
        {100, 31, 79},
        {100, 100, 255},
        {100, 0, 0},
        {100, 50, 128},
        {100, 200, 255},
        {100, -5, 0},
        {1, 1, 255},
        {1, 0, 0},
        {1, INT_MAX, 255},
        {1, INT_MIN, 0},
        {INT_MAX, INT_MAX, 255},
        // A device that cannot be lit reads as off, whatever its "brightness" says.
        {0, 0, 0},
        {0, 5, 0},
        {0, -5, 0},
    };
    for (const RawCase& c : cases) {
        EXPECT_EQ(rawToLevel(c.raw, c.maxBrightness), c.level)
            << "max " << c.maxBrightness << ", raw " << c.raw;
    }
}

} // namespace
