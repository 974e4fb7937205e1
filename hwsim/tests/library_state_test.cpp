// Initialisation, finalisation, scenario defaults and broken scenarios.
#include "sim_fixture.h"

#include <cstring>

namespace {

using LibraryState = SimTest;

// A count of 0 could also mean an empty list, so the status is what tells an uninitialised
// library. The first fini still succeeds and leaves 0; from then on calls leave -25 again, a
// second fini included.
TEST_F(LibraryState, CallsBeforeInitAndAfterFiniLeaveNotInitialised) {
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Library not initialized");

    start("{}");
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 2u);
    lumvex_hw_fini();
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);

    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
    lumvex_hw_fini();
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
}

// An empty object is a valid scenario: without a "devices" key there is an oscilloscope at index 0
// and a generator at index 1. Other tests that start with "{}" rely on this order and on these
// values.
TEST_F(LibraryState, EmptyScenarioGivesTheDefaultInstruments) {
    start("{}");
    lumvex_hw_devicelist_update();
    ASSERT_EQ(lumvex_hw_devicelist_get_count(), 2u);

    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    ASSERT_NE(scope, 0u);
    char name[32] = {};
    // The result is the length of the name without its terminator, 9 for "SIM-SCOPE".
    EXPECT_EQ(lumvex_hw_device_get_name(scope, name, sizeof name), 9u);
    EXPECT_STREQ(name, "SIM-SCOPE");
    EXPECT_EQ(lumvex_hw_device_get_serial_number(scope), 10001u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_channel_count(scope), 1u);
    EXPECT_EQ(lumvex_hw_device_trigger_get_input_count(scope), 2u);
    EXPECT_EQ(lumvex_hw_device_trigger_get_output_count(scope), 0u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 10000u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 1e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_resolution(scope), 12u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_measure_modes(scope), 3u);
    EXPECT_TRUE(lumvex_hw_oscilloscope_has_trigger(scope));
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_data_raw_type(scope, 0), 32u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(scope, 0), 10.0);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_trigger_get_time_count(scope, 0), 2u);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_trigger_get_conditions(scope, 0), 31u);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);

    const lumvex_hw_handle generator = open(1, LUMVEX_HW_DEVICETYPE_GENERATOR);
    ASSERT_NE(generator, 0u);
    // With no buffer and a size of 0 the call still gives the full length, so a caller can ask for
    // the size first.
    EXPECT_EQ(lumvex_hw_device_get_name(generator, nullptr, 0), 7u);
    EXPECT_EQ(lumvex_hw_device_get_serial_number(generator), 20001u);
    EXPECT_EQ(lumvex_hw_generator_get_data_raw_type(generator), 2u);
    EXPECT_EQ(lumvex_hw_device_trigger_input_get_id(generator, 0), 1u);
    EXPECT_EQ(lumvex_hw_device_trigger_output_get_id(generator, 0), 5u);
}

TEST_F(LibraryState, DeviceNameIsCutToTheBufferAndTerminated) {
    start(R"({"devices":[{"name":"LONGNAME"}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    char name[5];
    // The fill makes stray writes visible: the call is told of 4 bytes, so it may write "LON" and
    // the terminator, and the fifth byte must stay 'x'. The result is the uncut length, 8, by
    // which a caller can tell that the name did not fit.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(lumvex_hw_device_get_name(scope, name, 4), 8u);
    EXPECT_STREQ(name, "LON");
    EXPECT_EQ(name[4], 'x');
}

// With a value of 2 the first two updates leave the list empty and the third one fills it. Until
// then index 0 is refused just like an index past the end.
TEST_F(LibraryState, DeviceListAppearsAfterTheGivenNumberOfUpdates) {
    start(R"({"attach_after_updates": 2, "devices": [{}, {"type": "generator"}]})");
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    lumvex_hw_devicelist_update();
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    EXPECT_EQ(lumvex_hw_devicelist_get_item_by_index(0), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -22);
    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 2u);
}

// Index 0 is a generator, 1 an oscilloscope that may not be opened, and 2 an oscilloscope by
// default, since no type is given. Type 2 fits the generator and type 1 the oscilloscopes.
TEST_F(LibraryState, CanOpenAnswersByTypeAndFlag) {
    start(R"({"devices": [{"type": "generator"}, {"can_open": false}, {"serial": 7}]})");
    lumvex_hw_devicelist_update();
    ASSERT_EQ(lumvex_hw_devicelist_get_count(), 3u);
    struct Case {
        std::uint32_t index;
        std::uint32_t type;
        bool expected;
    };
    for (const Case c : {Case{0, 2, true}, Case{0, 1, false}, Case{1, 1, false}, Case{1, 2, false},
                         Case{2, 1, true}, Case{2, 2, false}}) {
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(c.index);
        EXPECT_EQ(lumvex_hw_devicelistitem_can_open(item, c.type), c.expected)
            << "index " << c.index << " type " << c.type;
        // A "no" is an answer and not an error, so the status stays 0 for it too.
        EXPECT_EQ(lumvex_hw_get_last_status(), 0);
        lumvex_hw_object_close(item);
    }
    // Opening the locked device fails with handle 0 and some negative status, whose exact value is
    // left open here; opening a device as the wrong type must leave -7.
    const lumvex_hw_handle locked = lumvex_hw_devicelist_get_item_by_index(1);
    EXPECT_EQ(lumvex_hw_devicelistitem_open_oscilloscope(locked), 0u);
    EXPECT_LT(lumvex_hw_get_last_status(), 0);
    const lumvex_hw_handle generator = lumvex_hw_devicelist_get_item_by_index(0);
    EXPECT_EQ(lumvex_hw_devicelistitem_open_oscilloscope(generator), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -7);
    // Serials not given count up per type, in list order.
    for (auto [index, serial] : {std::pair{0u, 20001u}, std::pair{1u, 10001u}, std::pair{2u, 7u}}) {
        // The serial is read through the list item, without opening the device, so it works for
        // the locked one at index 1 too.
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(index);
        EXPECT_EQ(lumvex_hw_device_get_serial_number(item), serial);
    }
}

// Handle 0 addresses the library itself and takes code 65537 with exactly one byte of input; a
// device handle answers code 262158 with exactly one byte of output. Another size, code or handle
// is refused.
TEST_F(LibraryState, ObjectIoReadsTheDeviceFlagAndTakesTheLibraryFlag) {
    start(R"({"devices": [{"io_flag": true}, {"type": "generator", "io_flag": false}]})");
    const std::uint8_t one = 1;
    EXPECT_TRUE(lumvex_hw_object_io(0, 65537, &one, 1, nullptr, nullptr));
    EXPECT_FALSE(lumvex_hw_object_io(0, 65537, &one, 2, nullptr, nullptr));
    EXPECT_FALSE(lumvex_hw_object_io(0, 65538, &one, 1, nullptr, nullptr));

    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle generator = open(1, LUMVEX_HW_DEVICETYPE_GENERATOR);
    for (auto [handle, expected] : {std::pair{scope, 1}, std::pair{generator, 0}}) {
        // The start value is neither 0 nor 1, so an expected 0 proves that the call wrote the
        // flag.
        std::uint8_t flag = 0xAA;
        std::uint32_t size = 1;
        EXPECT_TRUE(lumvex_hw_object_io(handle, 262158, nullptr, 0, &flag, &size));
        EXPECT_EQ(flag, expected);
        EXPECT_EQ(size, 1u);
    }
    std::uint8_t buffer[2] = {0xAA, 0xAA};
    std::uint32_t size = 2;
    EXPECT_FALSE(lumvex_hw_object_io(scope, 262158, nullptr, 0, buffer, &size));
    // The size goes back to 1 so that the refusals below come from the code or the handle and not
    // from the size. The buffer must come through all of them untouched.
    size = 1;
    EXPECT_FALSE(lumvex_hw_object_io(scope, 262159, nullptr, 0, buffer, &size));
    EXPECT_FALSE(lumvex_hw_object_io(0, 262158, nullptr, 0, buffer, &size));
    EXPECT_FALSE(lumvex_hw_object_io(999, 262158, nullptr, 0, buffer, &size));
    EXPECT_EQ(buffer[0], 0xAA);
}

// A scenario text with one fault in it, and the words or the path to the faulty key that the
// message must contain.
struct BrokenCase {
    const char* text;
    const char* fault; // part of the stderr line
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.fault;
}

class BrokenScenario : public SimTest, public ::testing::WithParamInterface<BrokenCase> {};

// Only start() runs under the capture, so the text is what init printed. A failed init leaves -24
// and an uninitialised library, hence -25 from the calls after it.
TEST_P(BrokenScenario, InitFailsWithOneLineNamingFileAndFault) {
    testing::internal::CaptureStderr();
    start(GetParam().text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lumvex_hw_get_last_status(), -24);
    EXPECT_NE(err.find(scenarioPath().string()), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().fault), std::string::npos) << err;
    // On an empty text the next check would pass by accident: find gives npos, and size() - 1
    // wraps round to the same value.
    ASSERT_FALSE(err.empty());
    // The first line break is also the last character, so there is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;

    lumvex_hw_devicelist_update();
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
    EXPECT_EQ(lumvex_hw_devicelist_get_count(), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
}

// The misspelt "sampel_rate" is deliberate: a key the simulator does not know must stop init and
// not be passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScenario,
    ::testing::Values(
        BrokenCase{"{\"devices\": [", "not valid JSON"}, BrokenCase{"[]", "expected an object"},
        BrokenCase{R"({"devices": [{"type": "multimeter"}]})", "devices[0].type"},
        BrokenCase{R"({"devices": [{"serial": -1}]})", "devices[0].serial"},
        BrokenCase{R"({"devices": [{"channels": [{"raw_type": 3}]}]})",
                   "devices[0].channels[0].raw_type"},
        BrokenCase{R"({"devices": [{"pacing": "fast"}]})", "pacing"},
        BrokenCase{R"({"devices": [{"sampel_rate": 5}]})", "unknown key"},
        BrokenCase{R"({"devices": [{"serial": 5}, {"serial": 5}]})", "used twice"},
        BrokenCase{R"({"faults": [{"function": "lumvex_hw_nothing"}]})", "faults[0].function"},
        BrokenCase{R"({"faults": [{"function": "lumvex_hw_oscilloscope_start",
                                     "returns": 3}]})",
                   "returns nothing"},
        BrokenCase{R"({"faults": [{"function": "lumvex_hw_init", "call": 0}]})", "counted from 1"},
        BrokenCase{R"({"faults": [{"function": "lumvex_hw_init", "delay_s": -1}]})",
                   "faults[0].delay_s: expected a number of seconds not below 0"},
        BrokenCase{R"({"faults": [{"function": "lumvex_hw_init", "delay_s": "1"}]})",
                   "faults[0].delay_s: expected a number"}));

TEST_F(LibraryState, MissingScenarioFileFailsInit) {
    testing::internal::CaptureStderr();
    startOn(directory() / "absent.json");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lumvex_hw_get_last_status(), -24);
    EXPECT_NE(err.find((directory() / "absent.json").string()), std::string::npos) << err;
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
    // Handle 1 was never handed out, yet the status is -25 and not that of a bad handle: the check
    // for initialisation comes first.
    lumvex_hw_oscilloscope_start(1);
    EXPECT_EQ(lumvex_hw_get_last_status(), -25);
}

} // namespace
