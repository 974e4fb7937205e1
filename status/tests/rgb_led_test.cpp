#include "status/rgb_led.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "status/led_enumeration.h"

namespace {

using namespace quellrec::status;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the recording LEDs of one test did, in order, and how many of them exist.
struct Journal {
    std::vector<std::string> events;
    int alive = 0;
};

class RecordingLED : public LED {
public:
    RecordingLED(std::string name, Journal& journal, bool failClone = false)
        : name_(std::move(name)), journal_(&journal), failClone_(failClone) {
        ++journal_->alive;
    }
    RecordingLED(const RecordingLED& other)
        : LED(other), name_(other.name_), journal_(other.journal_), level_(other.level_) {
        ++journal_->alive;
    }
    RecordingLED& operator=(const RecordingLED&) = delete;
    ~RecordingLED() override { --journal_->alive; }

    std::unique_ptr<LED> clone() const override {
        journal_->events.push_back("clone " + name_);
        if (failClone_) {
            throw std::runtime_error("clone failed");
        }
        return std::make_unique<RecordingLED>(*this);
    }
    std::string name() const override { return name_; }
    void setBrightness(std::uint8_t level) override {
        journal_->events.push_back(name_ + "=" + std::to_string(level));
        level_ = level;
    }
    std::uint8_t brightness() const override { return level_; }

private:
    std::string name_;
    Journal* journal_;
    bool failClone_ = false;
    std::uint8_t level_ = 0;
};

class RGBLEDTest : public ::testing::Test {
protected:
    Journal journal;
    RecordingLED red{"red", journal};
    RecordingLED green{"green", journal};
    RecordingLED blue{"blue", journal};
};

TEST_F(RGBLEDTest, SetColorSetsRedThenGreenThenBlue) {
    RGBLED rgb(red, green, blue);
    journal.events.clear();
    rgb.setColor(255, 80, 0);
    rgb.setColor(1, 2, 3);
    EXPECT_THAT(journal.events,
                ElementsAre("red=255", "green=80", "blue=0", "red=1", "green=2", "blue=3"));
    EXPECT_EQ(rgb.red().brightness(), 1);
    EXPECT_EQ(rgb.green().brightness(), 2);
    EXPECT_EQ(rgb.blue().brightness(), 3);
}

TEST_F(RGBLEDTest, HoldsClonesMadeInOrderRedGreenBlue) {
    RGBLED rgb(red, green, blue);
    EXPECT_THAT(journal.events, ElementsAre("clone red", "clone green", "clone blue"));
    EXPECT_EQ(journal.alive, 6);
    EXPECT_NE(&rgb.red(), &red);
    EXPECT_EQ(rgb.green().name(), "green");
    rgb.setColor(255, 255, 255);
    EXPECT_EQ(red.brightness(), 0);
    EXPECT_EQ(green.brightness(), 0);
    EXPECT_EQ(blue.brightness(), 0);
}

TEST_F(RGBLEDTest, HandedOverLEDsAreDestroyedAfterCloning) {
    {
        RGBLED rgb(std::make_unique<RecordingLED>("r", journal),
                   std::make_unique<RecordingLED>("g", journal),
                   std::make_unique<RecordingLED>("b", journal));
        EXPECT_THAT(journal.events, ElementsAre("clone r", "clone g", "clone b"));
        EXPECT_EQ(journal.alive, 3 + 3);
        EXPECT_EQ(rgb.blue().name(), "b");
    }
    EXPECT_EQ(journal.alive, 3);
}

TEST_F(RGBLEDTest, FailedCloneDestroysTheClonesAlreadyMade) {
    RecordingLED failing("green", journal, true);
    EXPECT_THROW(RGBLED(red, failing, blue), std::runtime_error);
    EXPECT_THAT(journal.events, ElementsAre("clone red", "clone green"));
    EXPECT_EQ(journal.alive, 4);
}

TEST_F(RGBLEDTest, EmptyPointerIsRejected) {
    EXPECT_THROW(RGBLED(std::make_unique<RecordingLED>("r", journal), nullptr,
                        std::make_unique<RecordingLED>("b", journal)),
                 std::invalid_argument);
    EXPECT_EQ(journal.alive, 3);
}

TEST_F(RGBLEDTest, CopiesShareNoLED) {
    RGBLED original(red, green, blue);
    original.setColor(10, 20, 30);
    RGBLED copy(original);
    EXPECT_NE(&copy.red(), &original.red());
    copy.setColor(40, 50, 60);
    EXPECT_EQ(original.red().brightness(), 10);
    EXPECT_EQ(copy.red().brightness(), 40);

    RGBLED assigned(green, blue, red);
    assigned = original;
    EXPECT_EQ(assigned.red().name(), "red");
    EXPECT_EQ(assigned.blue().brightness(), 30);
    EXPECT_NE(&assigned.blue(), &original.blue());
    EXPECT_EQ(journal.alive, 3 + 9);
}

TEST_F(RGBLEDTest, SelfAssignmentChangesNothing) {
    RGBLED rgb(red, green, blue);
    rgb.setColor(1, 2, 3);
    const LED* before = &rgb.green();
    journal.events.clear();
    RGBLED& self = rgb;
    rgb = self;
    EXPECT_EQ(&rgb.green(), before);
    EXPECT_EQ(rgb.green().brightness(), 2);
    EXPECT_THAT(journal.events, IsEmpty());
}

TEST_F(RGBLEDTest, DestructionLeavesTheLEDsAsTheyAre) {
    {
        RGBLED rgb(red, green, blue);
        rgb.setColor(255, 0, 0);
        journal.events.clear();
    }
    EXPECT_THAT(journal.events, IsEmpty());
    EXPECT_EQ(journal.alive, 3);
}

TEST(RGBLEDWithoutDevices, DummyLEDsReportTheLastLevels) {
    const std::vector<SysfsLED> none;
    RGBLED rgb(makeLED(none, "led:status:red"), makeLED(none, "led:status:green"),
               makeLED(none, "led:status:blue"));
    rgb.setColor(255, 80, 0);
    EXPECT_EQ(rgb.red().name(), "led:status:red");
    EXPECT_EQ(rgb.red().brightness(), 255);
    EXPECT_EQ(rgb.green().brightness(), 80);
    EXPECT_EQ(rgb.blue().brightness(), 0);
    rgb.setColor(255, 255, 255);
    EXPECT_EQ(rgb.blue().brightness(), 255);
}

} // namespace
