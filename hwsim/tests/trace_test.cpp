// The trace: one JSON line per call, exactly as documented.
#include "sim_fixture.h"

#include <cstdint>

namespace {

using Trace = SimTest;

TEST_F(Trace, CallsGiveTheirExactLines) {
    start(R"({"devices": [{"serial": 10001}]})");
    const std::uint8_t one = 1;
    std::uint8_t sample[200];
    void* buffers[] = {sample};

    lumvex_hw_devicelist_update();
    const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);
    lumvex_hw_devicelistitem_can_open(item, 1);
    const lumvex_hw_handle scope = lumvex_hw_devicelistitem_open_oscilloscope(item);
    lumvex_hw_object_close(item);
    lumvex_hw_get_last_status();
    lumvex_hw_get_last_status_str();
    lumvex_hw_object_io(0, 65537, &one, 1, nullptr, nullptr);
    lumvex_hw_device_get_name(scope, nullptr, 0);
    lumvex_hw_oscilloscope_channel_set_range(scope, 0, 0.5);
    lumvex_hw_oscilloscope_channel_set_enabled(scope, 0, false);
    lumvex_hw_oscilloscope_set_sample_rate(scope, 0.1);
    lumvex_hw_oscilloscope_set_resolution(scope, 8);
    lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 100);
    lumvex_hw_oscilloscope_channel_trigger_set_level(scope, 0, 1, -0.25);
    lumvex_hw_oscilloscope_channel_get_data_raw_value_min(scope, 0);
    lumvex_hw_device_get_serial_number(77);
    lumvex_hw_fini();

    const std::vector<std::string> expected = {
        R"({"fn":"lumvex_hw_init","args":[],"status":0})",
        R"({"fn":"lumvex_hw_devicelist_update","args":[],"status":0})",
        R"({"fn":"lumvex_hw_devicelist_get_item_by_index","args":[0],"ret":1,"status":0})",
        R"({"fn":"lumvex_hw_devicelistitem_can_open","serial":10001,"args":[1],"ret":true,"status":0})",
        R"({"fn":"lumvex_hw_devicelistitem_open_oscilloscope","serial":10001,"args":[],"ret":2,"status":0})",
        R"({"fn":"lumvex_hw_object_close","serial":10001,"args":[],"status":0})",
        R"({"fn":"lumvex_hw_object_io","args":[65537,1],"ret":true,"status":0})",
        R"({"fn":"lumvex_hw_device_get_name","serial":10001,"args":[0],"ret":9,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_channel_set_range","serial":10001,"args":[0,0.5],"ret":0.5,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_channel_set_enabled","serial":10001,"args":[0,false],"ret":false,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_set_sample_rate","serial":10001,"args":[0.1],"ret":0.1,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_set_resolution","serial":10001,"args":[8],"ret":8,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_get_data_raw","serial":10001,"args":[1,0,100],"ret":0,"status":-20})",
        R"({"fn":"lumvex_hw_oscilloscope_channel_trigger_set_level","serial":10001,"args":[0,1,-0.25],"ret":-0.25,"status":0})",
        R"({"fn":"lumvex_hw_oscilloscope_channel_get_data_raw_value_min","serial":10001,"args":[0],"ret":0,"status":0})",
        R"({"fn":"lumvex_hw_device_get_serial_number","handle":77,"args":[],"ret":0,"status":-3})",
        R"({"fn":"lumvex_hw_fini","args":[],"status":0,"open_handles":1})",
    };
    EXPECT_EQ(traceLines(), expected);
}

TEST_F(Trace, DoublesReadBackToTheSameValue) {
    start("{}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const double values[] = {1.0 / 3.0, 123456789.123456789, 5e-324, 1.7976931348623157e308,
                             -2.5e-9};
    for (double v : values) {
        lumvex_hw_oscilloscope_trigger_set_delay(scope, v);
    }
    lumvex_hw_fini();
    std::vector<double> args;
    for (const auto& record : trace()) {
        if (record["fn"] == "lumvex_hw_oscilloscope_trigger_set_delay") {
            args.push_back(record["args"][0].get<double>());
            EXPECT_EQ(record["ret"].get<double>(), args.back());
        }
    }
    EXPECT_EQ(args, std::vector<double>(std::begin(values), std::end(values)));
}

TEST_F(Trace, CallsAfterAFailedInitAndAfterFiniAreTraced) {
    testing::internal::CaptureStderr();
    start(R"({"devices": 3})");
    testing::internal::GetCapturedStderr();
    lumvex_hw_devicelist_get_count();
    lumvex_hw_fini();
    lumvex_hw_devicelist_get_count();
    lumvex_hw_fini();
    const std::vector<std::string> expected = {
        R"({"fn":"lumvex_hw_init","args":[],"status":-24})",
        R"({"fn":"lumvex_hw_devicelist_get_count","args":[],"ret":0,"status":-25})",
        R"({"fn":"lumvex_hw_fini","args":[],"status":-25,"open_handles":0})",
        R"({"fn":"lumvex_hw_devicelist_get_count","args":[],"ret":0,"status":-25})",
        R"({"fn":"lumvex_hw_fini","args":[],"status":-25,"open_handles":0})",
    };
    EXPECT_EQ(traceLines(), expected);
}

TEST_F(Trace, CallsBeforeInitAreTraced) {
    setenv("LUMVEX_HW_TRACE", tracePath().c_str(), 1);
    lumvex_hw_devicelist_update();
    lumvex_hw_fini();
    start("{}");
    const std::vector<std::string> expected = {
        R"({"fn":"lumvex_hw_devicelist_update","args":[],"status":-25})",
        R"({"fn":"lumvex_hw_fini","args":[],"status":-25,"open_handles":0})",
        R"({"fn":"lumvex_hw_init","args":[],"status":0})",
    };
    EXPECT_EQ(traceLines(), expected);
}

TEST_F(Trace, UnopenableTraceFileFailsInit) {
    writeScenario("{}");
    setenv("LUMVEX_HW_SIM", scenarioPath().c_str(), 1);
    const std::string bad = (directory() / "missing-dir" / "trace.jsonl").string();
    setenv("LUMVEX_HW_TRACE", bad.c_str(), 1);
    testing::internal::CaptureStderr();
    lumvex_hw_init();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lumvex_hw_get_last_status(), -24);
    EXPECT_NE(err.find(bad), std::string::npos) << err;
}

} // namespace
