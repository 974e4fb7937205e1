/*
 * Builds a umockdev testbed holding three mocked LEDs and reads back what was written to them. The
 * constructor creates the devices and keeps their paths, environment() points a run at that
 * testbed, and colour() reads the brightness files from outside the run.
 */
#include "tests/reliability/support/status_leds.h"

#include <umockdev.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quellrec::reliability {

StatusLeds::StatusLeds() {
    testbed_ = umockdev_testbed_new();
    if (!testbed_) {
        throw std::runtime_error("umockdev_testbed_new failed");
    }
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    // This order fixes the red, green, blue order of colour(), which walks the paths as they were
    // added.
    for (const char* name : {"led:status:red", "led:status:green", "led:status:blue"}) {
        gchar* syspath =
            umockdev_testbed_add_device(testbed_, "leds", name, nullptr, "brightness", "0",
                                        "max_brightness", "255", nullptr, nullptr);
        if (!syspath) {
            throw std::runtime_error("umockdev_testbed_add_device failed");
        }
        syspaths_.push_back(syspath);
        g_free(syspath);
    }
}

StatusLeds::~StatusLeds() {
    g_object_unref(testbed_);
}

bool StatusLeds::mocked() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "umockdev-preload");
}

std::map<std::string, std::string> StatusLeds::environment() const {
    return {{"UMOCKDEV_DIR", root_}};
}

std::string StatusLeds::colour() const {
    std::string text;
    for (const auto& syspath : syspaths_) {
        // libudev writes a value and a line feed without truncating the mock's plain file.
        std::ifstream in(root_ + syspath + "/brightness", std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        // A "0\n" written over "255\n" leaves "0\n5\n", so only the text before the first line
        // feed counts; the initial "0" has none and is taken whole.
        text += (text.empty() ? "" : ",") + content.substr(0, content.find('\n'));
    }
    return text;
}

} // namespace quellrec::reliability
