/*
 * Checks LEDs driven through sysfs against a mocked device tree. enumerateLEDs lists the devices,
 * makeLED copies the first one with exactly the name asked for or gives a DummyLED of that name,
 * and levels from 0 to 255 are scaled to the device's own maximum on the way out and back. The
 * tests create devices, act through the LED classes and read the brightness attribute back as
 * text. Copies, clones and RGBLED must stay usable after the LEDs they came from are gone.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mock_sysfs.h"
#include "status/dummy_led.h"
#include "status/led_enumeration.h"
#include "status/rgb_led.h"
#include "status/sysfs_led.h"

namespace {

using namespace quellrec::status;

// Null if the LED is of another class, such as a DummyLED. The pointer does not own the LED, so
// the result for a temporary from makeLED is good only until the end of that full expression.
const SysfsLED* asSysfs(const std::unique_ptr<LED>& led) {
    return dynamic_cast<const SysfsLED*>(led.get());
}

using SysfsLEDTest = MockSysfsTest;

TEST_F(SysfsLEDTest, EnumeratesEveryLEDAndFindsTheStatusLEDs) {
    const std::string red = addLED("led:status:red", "255");
    const std::string green = addLED("led:status:green", "255");
    const std::string blue = addLED("led:status:blue", "100");
    addLED("input3::capslock", "1");

    const std::vector<SysfsLED> leds = enumerateLEDs();
    std::vector<std::string> names;
    for (const SysfsLED& led : leds) {
        names.push_back(led.name());
    }
    // Sorted, as the order of enumeration is not part of what this test checks.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"input3::capslock", "led:status:blue",
                                               "led:status:green", "led:status:red"}));

    for (const auto& [name, syspath] :
         {std::pair{"led:status:red", red}, std::pair{"led:status:green", green},
          std::pair{"led:status:blue", blue}}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<LED> led = makeLED(leds, name);
        ASSERT_NE(asSysfs(led), nullptr);
        EXPECT_EQ(led->name(), name);
        EXPECT_EQ(asSysfs(led)->syspath(), syspath);
    }
    EXPECT_EQ(asSysfs(makeLED(leds, "led:status:blue"))->maxBrightness(), 100);
    // A mere prefix of existing names is no match.
    EXPECT_NE(dynamic_cast<DummyLED*>(makeLED(leds, "led:status").get()), nullptr);
}

TEST_F(SysfsLEDTest, NoDevicesGiveAnEmptyListAndDummies) {
    const std::vector<SysfsLED> leds = enumerateLEDs();
    EXPECT_TRUE(leds.empty());
    const std::unique_ptr<LED> led = makeLED(leds, "led:status:red");
    ASSERT_NE(dynamic_cast<DummyLED*>(led.get()), nullptr);
    EXPECT_EQ(led->name(), "led:status:red");
}

TEST_F(SysfsLEDTest, SharedNameGivesACopyOfTheFirstListed) {
    const std::string first = addLED("led:status:red", "255", "0", addParent("leds-a"));
    const std::string second = addDuplicateLED("led:status:red", "100", addParent("leds-b"));

    const std::vector<SysfsLED> leds = enumerateLEDs();
    ASSERT_EQ(leds.size(), 2u);
    EXPECT_EQ(leds[0].name(), "led:status:red");
    EXPECT_EQ(leds[1].name(), "led:status:red");
    const std::unique_ptr<LED> led = makeLED(leds, "led:status:red");
    ASSERT_NE(asSysfs(led), nullptr);
    EXPECT_EQ(asSysfs(led)->syspath(), leds[0].syspath());

    led->setBrightness(80);
    // Either device may be listed first. The one that is gets 80 scaled to its maximum: with 255
    // it stays 80, and with 100 it is 80 * 100 / 255 = 31.4, written as 31. The other keeps its 0.
    const bool firstListed = leds[0].syspath() == first;
    EXPECT_EQ(attribute(first, "brightness"), firstListed ? "80" : "0");
    EXPECT_EQ(attribute(second, "brightness"), firstListed ? "0" : "31");
}

TEST_F(SysfsLEDTest, OneUnreadableMaximumEmptiesTheWholeList) {
    addLED("led:status:red", "255");
    addLED("led:status:green", "255");
    const std::string blue = addLED("led:status:blue", "255");
    ASSERT_EQ(enumerateLEDs().size(), 3u);

    // The first two have no leading number and the others do not fit 32 bits. The red LED is
    // intact, yet it becomes a dummy too, since one failure empties the list.
    for (const char* bad : {"abc", "x12", "99999999999", "-99999999999"}) {
        SCOPED_TRACE(bad);
        setAttribute(blue, "max_brightness", bad);
        const std::vector<SysfsLED> leds = enumerateLEDs();
        EXPECT_TRUE(leds.empty());
        EXPECT_NE(dynamic_cast<DummyLED*>(makeLED(leds, "led:status:red").get()), nullptr);
    }
    setAttribute(blue, "max_brightness", "255");
    EXPECT_EQ(enumerateLEDs().size(), 3u);
}

TEST_F(SysfsLEDTest, ConstructionReadsTheMaximumAsALeadingNumber) {
    // Leading spaces and a sign are accepted and text after the digits is ignored, so "  100xyz"
    // is 100. A device without the attribute counts as having a maximum of 1, plain on and off.
    const struct {
        std::optional<std::string> text;
        std::int32_t expected;
    } cases[] = {{"255", 255}, {"  100xyz", 100}, {"+50", 50}, {"-3", -3}, {std::nullopt, 1}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        const std::string syspath = addLED("led:test:" + std::to_string(index++), c.text);
        EXPECT_EQ(SysfsLED(syspath).maxBrightness(), c.expected);
    }
}

TEST_F(SysfsLEDTest, ConstructionFailsForAMissingDevice) {
    // Caught by hand because the message is checked as well as the type.
    try {
        SysfsLED led("/sys/devices/no-such-led");
        FAIL() << "constructed an LED without a device";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "udev_device_new_from_syspath failed");
    }
    const std::string syspath = addLED("led:status:red", "many");
    // Braces make this a temporary; with parentheses the statement would declare a variable named
    // syspath.
    EXPECT_THROW(SysfsLED{syspath}, std::invalid_argument);
}

TEST_F(SysfsLEDTest, WritesLevelsScaledToTheDeviceRange) {
    // The value written is level * maximum / 255, rounded to the nearest whole number: at a
    // maximum of 100, level 127 gives 49.8 and 128 gives 50.2, both 50, and level 1 gives 0.4, so
    // 0. At a maximum of 1 the LED turns on from level 128.
    const struct {
        std::optional<std::string> maxBrightness;
        std::uint8_t level;
        const char* written;
    } cases[] = {
        {"255", 80, "80"},        {"255", 0, "0"},    {"255", 255, "255"}, {"100", 255, "100"},
        {"100", 80, "31"},        {"100", 127, "50"}, {"100", 128, "50"},  {"100", 1, "0"},
        {"1", 127, "0"},          {"1", 128, "1"},    {"1", 255, "1"},     {std::nullopt, 127, "0"},
        {std::nullopt, 128, "1"}, {"0", 255, "0"},    {"-10", 255, "-10"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBrightness.value_or("(none)") + " / " + std::to_string(c.level));
        const std::string syspath = addLED("led:test:" + std::to_string(index++), c.maxBrightness);
        SysfsLED led(syspath);
        led.setBrightness(c.level);
        EXPECT_EQ(attribute(syspath, "brightness"), c.written);
    }
}

TEST_F(SysfsLEDTest, ReadsLevelsFromTheDevice) {
    // Reading reverses the scaling: 31 of 100 is 31 * 255 / 100 = 79.05, so 79, and the 80 that
    // wrote it does not come back exactly. Values beyond the range are held to 0 and 255, a
    // missing attribute reads as 0, and a maximum of 0 gives 0 rather than a division by zero.
    const struct {
        std::string maxBrightness;
        std::optional<std::string> brightness;
        int level;
    } cases[] = {
        {"100", "31", 79},   {"100", "100", 255}, {"100", "0", 0},   {"100", std::nullopt, 0},
        {"100", "250", 255}, {"100", "-1", 0},    {"255", "80", 80}, {"1", "1", 255},
        {"0", "0", 0},       {"0", "5", 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBrightness + " / " + c.brightness.value_or("(none)"));
        const SysfsLED led(
            addLED("led:test:" + std::to_string(index++), c.maxBrightness, c.brightness));
        EXPECT_EQ(led.brightness(), c.level);
    }
    EXPECT_THROW(SysfsLED(addLED("led:text", "100", "on")).brightness(), std::invalid_argument);
    EXPECT_THROW(SysfsLED(addLED("led:huge", "100", "99999999999")).brightness(),
                 std::out_of_range);
}

TEST_F(SysfsLEDTest, CopiesOutliveTheirSource) {
    const std::string syspath = addLED("led:status:red", "100");
    std::unique_ptr<LED> fromList;
    std::optional<SysfsLED> assigned;
    {
        // The LEDs in this block die at its end; what fromList and assigned copied has to live on.
        std::vector<SysfsLED> leds = enumerateLEDs();
        ASSERT_EQ(leds.size(), 1u);
        fromList = makeLED(leds, "led:status:red");
        SysfsLED other(addLED("led:other", "1"));
        other = leds[0];
        // Self-assignment must not release the device it is about to keep; assigned is then copied
        // from the result.
        other = other;
        assigned.emplace(other);
    }
    fromList->setBrightness(255);
    EXPECT_EQ(attribute(syspath, "brightness"), "100");
    EXPECT_EQ(fromList->name(), "led:status:red");

    std::unique_ptr<LED> clone = fromList->clone();
    // The clone has to hold the device on its own once its source is destroyed.
    fromList.reset();
    clone->setBrightness(128);
    EXPECT_EQ(attribute(syspath, "brightness"), "50");
    EXPECT_EQ(assigned->maxBrightness(), 100);
    assigned->setBrightness(80);
    EXPECT_EQ(attribute(syspath, "brightness"), "31");
    EXPECT_EQ(assigned->brightness(), 79);
}

TEST_F(SysfsLEDTest, MovedFromLEDIsEmptyButHarmless) {
    const std::string syspath = addLED("led:status:green", "255");
    SysfsLED source(syspath);
    // A moved-from SysfsLED keeps no device: name and path are empty, writes go nowhere and
    // reading gives 0.
    SysfsLED target(std::move(source));
    EXPECT_EQ(source.name(), "");
    EXPECT_EQ(source.syspath(), "");
    source.setBrightness(255);
    EXPECT_EQ(source.brightness(), 0);
    EXPECT_EQ(attribute(syspath, "brightness"), "0");
    target.setBrightness(9);
    EXPECT_EQ(attribute(syspath, "brightness"), "9");
    source = target;
    EXPECT_EQ(source.name(), "led:status:green");

    SysfsLED other(addLED("led:other", "100"));
    // The target gives up led:status:green here, so the next write goes to led:other and green
    // keeps the 9.
    target = std::move(other);
    EXPECT_EQ(other.name(), "");
    target.setBrightness(255);
    EXPECT_EQ(attribute(syspath, "brightness"), "9");
    EXPECT_EQ(target.name(), "led:other");
    EXPECT_EQ(target.maxBrightness(), 100);
}

TEST_F(SysfsLEDTest, StatusColoursReachTheDevices) {
    const std::string red = addLED("led:status:red", "255");
    const std::string green = addLED("led:status:green", "255");
    const std::string blue = addLED("led:status:blue", "255");
    {
        std::unique_ptr<RGBLED> rgb;
        {
            // The list is destroyed before the first colour is set, so the RGBLED must not depend
            // on it.
            const std::vector<SysfsLED> leds = enumerateLEDs();
            rgb = std::make_unique<RGBLED>(makeLED(leds, "led:status:red"),
                                           makeLED(leds, "led:status:green"),
                                           makeLED(leds, "led:status:blue"));
        }
        rgb->setColor(255, 80, 0);
        EXPECT_EQ(attribute(red, "brightness"), "255");
        EXPECT_EQ(attribute(green, "brightness"), "80");
        EXPECT_EQ(attribute(blue, "brightness"), "0");
        // White first, so that the following red has to turn green and blue off again.
        rgb->setColor(255, 255, 255);
        rgb->setColor(255, 0, 0);
    }
    // Read after the RGBLED is gone: its destruction leaves the last colour showing.
    EXPECT_EQ(attribute(red, "brightness"), "255");
    EXPECT_EQ(attribute(green, "brightness"), "0");
    EXPECT_EQ(attribute(blue, "brightness"), "0");
}

TEST_F(SysfsLEDTest, OnlyRedPresentShowsStartUpAndFailureAlike) {
    const std::string red = addLED("led:status:red", "1");
    const std::vector<SysfsLED> leds = enumerateLEDs();
    RGBLED rgb(makeLED(leds, "led:status:red"), makeLED(leds, "led:status:green"),
               makeLED(leds, "led:status:blue"));
    // With a maximum of 1, red is fully on for both colours, and green's 80 reaches no device; the
    // dummy just remembers it.
    rgb.setColor(255, 80, 0);
    EXPECT_EQ(attribute(red, "brightness"), "1");
    EXPECT_EQ(rgb.green().brightness(), 80);
    rgb.setColor(255, 0, 0);
    EXPECT_EQ(attribute(red, "brightness"), "1");
    EXPECT_EQ(rgb.red().brightness(), 255);
}

} // namespace
