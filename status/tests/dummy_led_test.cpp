#include <gtest/gtest.h>

#include "status/dummy_led.h"
#include "status/led_enumeration.h"

namespace {

using namespace quellrec::status;

TEST(DummyLED, RemembersTheLastLevel) {
    DummyLED unnamed;
    EXPECT_EQ(unnamed.name(), "DummyLED");
    EXPECT_EQ(unnamed.brightness(), 0);
    DummyLED led("led:status:green");
    led.setBrightness(80);
    EXPECT_EQ(led.name(), "led:status:green");
    EXPECT_EQ(led.brightness(), 80);
}

TEST(DummyLED, CloneCopiesNameAndLevelAndStandsAlone) {
    DummyLED led("x");
    led.setBrightness(7);
    std::unique_ptr<LED> copy = led.clone();
    ASSERT_NE(dynamic_cast<DummyLED*>(copy.get()), nullptr);
    EXPECT_EQ(copy->name(), "x");
    EXPECT_EQ(copy->brightness(), 7);
    copy->setBrightness(200);
    EXPECT_EQ(led.brightness(), 7);
}

TEST(MakeLED, FallsBackToADummyNamedAsAsked) {
    std::unique_ptr<LED> led = makeLED({}, "led:status:blue");
    ASSERT_NE(dynamic_cast<DummyLED*>(led.get()), nullptr);
    EXPECT_EQ(led->name(), "led:status:blue");
    EXPECT_EQ(led->brightness(), 0);
}

} // namespace
