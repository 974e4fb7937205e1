// Instruments that leave the device list at a set night time and come back: while one is
// away every call on its handles fails with "object gone" and a device-list update does not
// list it; back, an update lists it again and it opens anew, its old handles staying gone.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using hwsim::test::measure;
using nlohmann::json;

constexpr std::int32_t objectGone = -11;

// The serial numbers an update lists, in order.
std::vector<std::uint32_t> listed() {
    lumvex_hw_devicelist_update();
    std::vector<std::uint32_t> serials;
    for (std::uint32_t i = 0; i < lumvex_hw_devicelist_get_count(); ++i) {
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(i);
        serials.push_back(lumvex_hw_device_get_serial_number(item));
        lumvex_hw_object_close(item);
    }
    return serials;
}

// Opens the listed device with that serial (after an update) as an oscilloscope.
lumvex_hw_handle openScope(std::uint32_t serial) {
    lumvex_hw_devicelist_update();
    for (std::uint32_t i = 0; i < lumvex_hw_devicelist_get_count(); ++i) {
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(i);
        if (lumvex_hw_device_get_serial_number(item) == serial) {
            const lumvex_hw_handle scope = lumvex_hw_devicelistitem_open_oscilloscope(item);
            lumvex_hw_object_close(item);
            return scope;
        }
        lumvex_hw_object_close(item);
    }
    return 0;
}

// Starts a measurement that is ready at once, and reads it.
bool measureOnce(lumvex_hw_handle scope) {
    lumvex_hw_oscilloscope_start(scope);
    std::uint16_t samples[100];
    void* buffers[] = {samples};
    return lumvex_hw_oscilloscope_is_data_ready(scope) &&
           lumvex_hw_oscilloscope_get_data_raw(scope, buffers, 1, 0, 100) == 100;
}

// Two oscilloscopes; every start moves the night on by a minute and nothing else does.
// The first leaves at 3 minutes for 2.
json twoScopes(const json& departures) {
    const json scope = {{"record_length", 100}, {"channels", {json::object()}}};
    json first = scope;
    first["departures"] = departures;
    return {{"clock", {{"time_scale", 0}, {"seconds_per_start", 60}}}, {"devices", {first, scope}}};
}

using Departure = SimTest;

TEST_F(Departure, LeavesTheListAndComesBackAtItsTimes) {
    start(twoScopes({{{"at_s", 180}, {"for_s", 120}}}).dump());
    ASSERT_EQ(listed(), (std::vector<std::uint32_t>{10001, 10002}));
    const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);
    const lumvex_hw_handle a = openScope(10001);
    const lumvex_hw_handle b = openScope(10002);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    // Measurements 1 and 2 run from minute 0 to 2; the third, from 2 to 3, is lost with it.
    EXPECT_TRUE(measureOnce(a));
    EXPECT_TRUE(measureOnce(a));
    lumvex_hw_oscilloscope_start(a);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(a));
    EXPECT_EQ(lumvex_hw_get_last_status(), objectGone);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Object gone");
    EXPECT_EQ(listed(), std::vector<std::uint32_t>{10002});
    // Its list entry from before is gone too.
    EXPECT_FALSE(lumvex_hw_devicelistitem_can_open(item, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE));
    EXPECT_EQ(lumvex_hw_get_last_status(), objectGone);

    // The other instrument measures on, which moves the night to minute 5: the first is back.
    EXPECT_TRUE(measureOnce(b));
    EXPECT_EQ(listed(), std::vector<std::uint32_t>{10002});
    EXPECT_TRUE(measureOnce(b));
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{10001, 10002}));

    // Its old handles stay gone; opened anew it measures again, nothing left of the lost one.
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(a));
    EXPECT_EQ(lumvex_hw_get_last_status(), objectGone);
    const lumvex_hw_handle again = openScope(10001);
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, a);
    EXPECT_FALSE(lumvex_hw_oscilloscope_is_data_ready(again));
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_TRUE(measureOnce(again));
    EXPECT_EQ(measure(again).at(0).size(), 100u);

    // Handles of a device that went can still be closed, without touching the new one.
    lumvex_hw_oscilloscope_start(again);
    lumvex_hw_object_close(a);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_object_close(item);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_TRUE(lumvex_hw_oscilloscope_is_data_ready(again));
    lumvex_hw_object_close(again);
    lumvex_hw_object_close(b);
    finish();
    const auto fini = calls("lumvex_hw_fini");
    ASSERT_EQ(fini.size(), 1u);
    EXPECT_EQ(fini[0]["open_handles"], 0);

    // The trace names the instrument of each failing call.
    const auto ready = calls("lumvex_hw_oscilloscope_is_data_ready");
    std::size_t gone = 0;
    for (const auto& line : ready) {
        if (line["status"] == objectGone) {
            EXPECT_EQ(line["serial"], 10001);
            EXPECT_EQ(line["ret"], false);
            ++gone;
        }
    }
    EXPECT_EQ(gone, 2u);
}

TEST_F(Departure, WithoutAnEndItStaysAway) {
    start(twoScopes({{{"at_s", 60}}}).dump());
    const lumvex_hw_handle b = openScope(10002);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(measureOnce(b));
    }
    EXPECT_EQ(listed(), std::vector<std::uint32_t>{10002});
}

TEST_F(Departure, LeavesAgainAtItsNextDeparture) {
    start(twoScopes({{{"at_s", 60}, {"for_s", 60}}, {{"at_s", 240}, {"for_s", 60}}}).dump());
    const lumvex_hw_handle b = openScope(10002);
    // The night at each update, in minutes: 0, 1, ... 6.
    std::vector<std::size_t> counts;
    for (int minute = 0; minute <= 6; ++minute) {
        counts.push_back(listed().size());
        ASSERT_TRUE(measureOnce(b));
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1, 2, 2, 1, 2, 2}));
}

// Every kind of call on an absent instrument's handles fails with "object gone" and
// returns nothing; the calls on the library still work.
struct CallCase {
    std::string name;
    std::function<void(lumvex_hw_handle scope, lumvex_hw_handle generator)> call;
};

void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.name;
}

class CallWhileAway : public SimTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CallWhileAway, FailsWithObjectGone) {
    // Both instruments are away from minute 5 to minute 15.
    const json away = {{{"at_s", 300}, {"for_s", 600}}};
    start(json{{"clock", {{"time_scale", 0}, {"seconds_per_start", 600}}},
               {"devices",
                {{{"type", "generator"}, {"departures", away}},
                 {{"departures", away}, {"channels", {json::object()}}}}}}
              .dump());
    const lumvex_hw_handle generator = open(0, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle scope = open(1, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(generator, 0u);
    ASSERT_NE(scope, 0u);
    // The first start moves the night to minute 10.
    lumvex_hw_oscilloscope_start(scope);
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    GetParam().call(scope, generator);
    EXPECT_EQ(lumvex_hw_get_last_status(), objectGone);
    const auto line = trace().back();
    EXPECT_EQ(line["status"], objectGone);
    if (line.contains("ret")) {
        EXPECT_TRUE(line["ret"] == 0 || line["ret"] == false) << line;
    }
    // The library itself is still there.
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallWhileAway,
    ::testing::Values(
        CallCase{"DeviceName", [](lumvex_hw_handle s,
                                  lumvex_hw_handle) { lumvex_hw_device_get_name(s, nullptr, 0); }},
        CallCase{"SerialNumber", [](lumvex_hw_handle,
                                    lumvex_hw_handle g) { lumvex_hw_device_get_serial_number(g); }},
        CallCase{"TriggerInputs",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     lumvex_hw_device_trigger_input_set_enabled(s, 0, true);
                 }},
        CallCase{"DeviceFlag",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     std::uint8_t flag = 0;
                     std::uint32_t size = 1;
                     lumvex_hw_object_io(s, 262158, nullptr, 0, &flag, &size);
                 }},
        CallCase{"SampleRate",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     lumvex_hw_oscilloscope_set_sample_rate(s, 1e6);
                 }},
        CallCase{"DataReady", [](lumvex_hw_handle s,
                                 lumvex_hw_handle) { lumvex_hw_oscilloscope_is_data_ready(s); }},
        CallCase{"Data",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     std::uint16_t samples[10];
                     void* buffers[] = {samples};
                     lumvex_hw_oscilloscope_get_data_raw(s, buffers, 1, 0, 10);
                 }},
        CallCase{"ChannelRange",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     lumvex_hw_oscilloscope_channel_set_range(s, 0, 2.0);
                 }},
        CallCase{"ChannelTriggerLevel",
                 [](lumvex_hw_handle s, lumvex_hw_handle) {
                     lumvex_hw_oscilloscope_channel_trigger_set_level(s, 0, 0, 0.5);
                 }},
        CallCase{"Start",
                 [](lumvex_hw_handle s, lumvex_hw_handle) { lumvex_hw_oscilloscope_start(s); }},
        CallCase{"GeneratorFrequency",
                 [](lumvex_hw_handle, lumvex_hw_handle g) {
                     lumvex_hw_generator_set_frequency(g, 500);
                 }},
        CallCase{"GeneratorStart",
                 [](lumvex_hw_handle, lumvex_hw_handle g) { lumvex_hw_generator_start(g); }}),
    [](const auto& info) { return info.param.name; });

struct SharedNightCase {
    std::string name;
    double startedSecondsAgo;
    std::vector<std::uint32_t> listed;
};

void PrintTo(const SharedNightCase& c, std::ostream* out) {
    *out << c.name;
}

class SharedNight : public SimTest, public ::testing::WithParamInterface<SharedNightCase> {};

// A night with a start time goes on across inits, as it does for a program that the service
// restarts: an instrument that left before the init is not there yet, or is back.
TEST_P(SharedNight, AnInitFindsTheInstrumentAsTheNightHasIt) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    start(json{
        {"clock", {{"start", now - GetParam().startedSecondsAgo}}},
        {"devices",
         {{{"channels", {json::object()}}, {"departures", {{{"at_s", 3600}, {"for_s", 1800}}}}}}}}
              .dump());
    EXPECT_EQ(listed(), GetParam().listed);
    if (!GetParam().listed.empty()) {
        EXPECT_NE(openScope(10001), 0u);
        EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedNight,
                         ::testing::Values(SharedNightCase{"BeforeItLeaves", 3000, {10001}},
                                           SharedNightCase{"WhileItIsAway", 4000, {}},
                                           SharedNightCase{"AfterItCameBack", 6000, {10001}},
                                           SharedNightCase{"NightNotBegun", -600, {10001}}),
                         [](const auto& info) { return info.param.name; });

} // namespace
