// The status light as the running logger drives it, on a mocked sysfs with the three status
// LEDs. Runs under umockdev-wrapper; the logger started from here inherits the mock.

#include "tests/system/system_expectations.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

using namespace systest;

namespace {

struct Colour {
    std::string red, green, blue;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

class StatusLight : public testing::Test {
protected:
    void SetUp() override {
        const char* preload = std::getenv("LD_PRELOAD");
        ASSERT_TRUE(preload && std::strstr(preload, "umockdev-preload"))
            << "run this test under umockdev-wrapper";
        testbed_.reset(umockdev_testbed_new());
        ASSERT_NE(testbed_, nullptr);
        gchar* root = umockdev_testbed_get_root_dir(testbed_.get());
        root_ = root;
        g_free(root);
        for (const char* name : {"led:status:red", "led:status:green", "led:status:blue"}) {
            gchar* syspath =
                umockdev_testbed_add_device(testbed_.get(), "leds", name, nullptr, "brightness",
                                            "0", "max_brightness", "255", nullptr, nullptr);
            ASSERT_NE(syspath, nullptr);
            syspaths_.push_back(syspath);
            g_free(syspath);
        }
    }

    // The levels written last, read past libudev (which writes a value and a line feed
    // without truncating the plain files of the mock).
    Colour colour() const {
        auto level = [&](const std::string& syspath) {
            std::ifstream in(root_ + syspath + "/brightness", std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), {}};
            return content.substr(0, content.find('\n'));
        };
        return {level(syspaths_[0]), level(syspaths_[1]), level(syspaths_[2])};
    }

    Workspace workspace;

private:
    struct Unref {
        void operator()(UMockdevTestbed* testbed) const { g_object_unref(testbed); }
    };
    std::unique_ptr<UMockdevTestbed, Unref> testbed_;
    std::string root_;
    std::vector<std::string> syspaths_;
};

const Colour startUp{"255", "80", "0"};
const Colour measuring{"255", "255", "255"};
const Colour failed{"255", "0", "0"};

TEST_F(StatusLight, StartUpColourWhileWaitingAndKeptAtTheEnd) {
    workspace.writeScenario({{"devices", Json::array()}});
    workspace.writeSettings(demoSettings());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil(
        [&] { return record(workspace.status()).text == "Looking for hardware"; }, 10s));
    EXPECT_EQ(colour(), startUp);
    logger.interrupt();
    expectExit(logger.wait(), 0);
    EXPECT_EQ(colour(), startUp);
}

TEST_F(StatusLight, WhiteWhileMeasuringAndKeptAtTheEnd) {
    workspace.writeScenario(quickScenario());
    workspace.writeSettings(demoSettings());
    LoggerProcess logger(workspace);
    ASSERT_TRUE(logger.waitUntil([&] { return workspace.stored().size() >= 2; }, 10s));
    EXPECT_EQ(colour(), measuring);
    logger.interrupt();
    expectExit(logger.wait(), 0);
    EXPECT_EQ(colour(), measuring);
}

TEST_F(StatusLight, RedFromTheFailureOn) {
    workspace.writeScenario(
        withFault(quickScenario(),
                  {{"function", "lumvex_hw_oscilloscope_start"}, {"call", 2}, {"status", -11}}));
    workspace.writeSettings(demoSettings());
    LoggerProcess logger(workspace);
    // Red already during the pause, before the run ends.
    ASSERT_TRUE(logger.waitUntil([&] { return record(workspace.status()).level == "ERROR"; }, 10s));
    EXPECT_EQ(colour(), failed);
    const RunResult result = logger.wait();
    expectFailure(workspace, result, "Object gone");
    EXPECT_EQ(colour(), failed);
}

TEST_F(StatusLight, FailedConfigurationGoesFromStartUpColourToRed) {
    Json scenario = quickScenario();
    scenario["faults"].push_back(
        {{"function", "lumvex_hw_oscilloscope_set_record_length"}, {"status", -4}});
    workspace.writeScenario(scenario);
    workspace.writeSettings(demoSettings());
    const RunResult result = runLogger(workspace);
    expectFailure(workspace, result, "Invalid value");
    EXPECT_EQ(colour(), failed);
}

} // namespace
