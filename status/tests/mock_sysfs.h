#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <umockdev.h>

namespace quellrec::status {

// A sysfs of its own for one test, in which LED class devices can be made. libudev sees it
// only when the test runs under umockdev-wrapper.
class MockSysfsTest : public ::testing::Test {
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
    }

    // Adds an LED class device and returns its sysfs path. An attribute without a value is
    // left out.
    std::string addLED(const std::string& name, std::optional<std::string> maxBrightness,
                       std::optional<std::string> brightness = "0",
                       const std::string& parent = "") {
        std::vector<gchar*> attributes;
        if (maxBrightness) {
            attributes.push_back(const_cast<gchar*>("max_brightness"));
            attributes.push_back(maxBrightness->data());
        }
        if (brightness) {
            attributes.push_back(const_cast<gchar*>("brightness"));
            attributes.push_back(brightness->data());
        }
        attributes.push_back(nullptr);
        gchar* properties[] = {nullptr};
        return take(umockdev_testbed_add_devicev(testbed_.get(), "leds", name.c_str(),
                                                 parent.empty() ? nullptr : parent.c_str(),
                                                 attributes.data(), properties));
    }

    // A device of the "leds" subsystem whose name another such device has already: outside
    // the class directory, which holds every name once only.
    std::string addDuplicateLED(const std::string& name, const std::string& maxBrightness,
                                const std::string& parent) {
        gchar* attributes[] = {const_cast<gchar*>("max_brightness"),
                               const_cast<gchar*>(maxBrightness.c_str()),
                               const_cast<gchar*>("brightness"), const_cast<gchar*>("0"), nullptr};
        gchar* properties[] = {nullptr};
        const std::string syspath =
            take(umockdev_testbed_add_devicev(testbed_.get(), "quellrec-duplicates", name.c_str(),
                                              parent.c_str(), attributes, properties));
        std::remove((root_ + syspath + "/subsystem").c_str());
        umockdev_testbed_set_attribute_link(testbed_.get(), syspath.c_str(), "subsystem",
                                            "../../../class/leds");
        return syspath;
    }

    std::string addParent(const std::string& name) {
        return take(umockdev_testbed_add_device(testbed_.get(), "platform", name.c_str(), nullptr,
                                                /* attributes */ nullptr,
                                                /* properties */ nullptr));
    }

    void setAttribute(const std::string& syspath, const std::string& name,
                      const std::string& value) {
        umockdev_testbed_set_attribute(testbed_.get(), syspath.c_str(), name.c_str(),
                                       value.c_str());
    }

    // The attribute's value as the device holds it now, read past libudev. libudev writes a
    // value and a line feed without truncating, which the kernel takes as one store; on the
    // mock's plain files a longer earlier value may remain behind that line feed.
    std::string attribute(const std::string& syspath, const std::string& name) const {
        std::ifstream in(root_ + syspath + "/" + name, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        return content.substr(0, content.find('\n'));
    }

private:
    struct Unref {
        void operator()(UMockdevTestbed* testbed) const { g_object_unref(testbed); }
    };

    static std::string take(gchar* text) {
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }

    std::unique_ptr<UMockdevTestbed, Unref> testbed_;
    std::string root_;
};

} // namespace quellrec::status
