#pragma once

#include <lumvex/hw.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Seconds from `start` until now, for calls that are meant to take their time.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the library on a scenario of the test's own, in a temporary directory of
// its own, with the trace switched on.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hwsim-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        tracePath_ = (dir_ / "trace.jsonl").string();
        scenarioPath_ = (dir_ / "scenario.json").string();
    }

    void TearDown() override {
        lumvex_hw_fini();
        unsetenv("LUMVEX_HW_SIM");
        unsetenv("LUMVEX_HW_TRACE");
        std::filesystem::remove_all(dir_);
    }

    // Writes the scenario text to the scenario file and initialises the library on it.
    void start(const std::string& scenario) {
        writeScenario(scenario);
        setenv("LUMVEX_HW_SIM", scenarioPath_.c_str(), 1);
        setenv("LUMVEX_HW_TRACE", tracePath_.c_str(), 1);
        lumvex_hw_init();
    }

    void startDemo() {
        unsetenv("LUMVEX_HW_SIM");
        setenv("LUMVEX_HW_TRACE", tracePath_.c_str(), 1);
        lumvex_hw_init();
    }

    void writeScenario(const std::string& text) {
        std::ofstream out(scenarioPath_, std::ios::binary);
        out << text;
    }

    std::vector<std::string> traceLines() const {
        std::vector<std::string> lines;
        std::ifstream in(tracePath_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<nlohmann::json> trace() const {
        std::vector<nlohmann::json> records;
        for (const auto& line : traceLines()) {
            records.push_back(nlohmann::json::parse(line));
        }
        return records;
    }

    // Updates the device list once and opens entry `index` as the given type;
    // the item is closed again.
    lumvex_hw_handle open(std::uint32_t index, std::uint32_t type) {
        if (lumvex_hw_devicelist_get_count() == 0) {
            lumvex_hw_devicelist_update();
        }
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(index);
        const lumvex_hw_handle handle = type == LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE
                                            ? lumvex_hw_devicelistitem_open_oscilloscope(item)
                                            : lumvex_hw_devicelistitem_open_generator(item);
        lumvex_hw_object_close(item);
        return handle;
    }

    std::filesystem::path dir_;
    std::string tracePath_;
    std::string scenarioPath_;
};
