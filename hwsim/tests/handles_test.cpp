// Handle bookkeeping and the statuses of a careful library for bad handles,
// channels and indexes.
#include "sim_fixture.h"

namespace {

using Handles = SimTest;

// Five handles are handed out, three list items and two opened devices, and three of them are
// closed, so fini must report 5 - 3 = 2. The second close of the generator must not bring that
// down to 1.
TEST_F(Handles, FiniReportsHandlesOpenedAndNotClosed) {
    start("{}");
    lumvex_hw_devicelist_update();
    const lumvex_hw_handle item0 = lumvex_hw_devicelist_get_item_by_index(0);
    const lumvex_hw_handle item1 = lumvex_hw_devicelist_get_item_by_index(1);
    const lumvex_hw_handle again = lumvex_hw_devicelist_get_item_by_index(0);
    EXPECT_NE(item0, again); // every item asked for is a handle of its own
    const lumvex_hw_handle scope = lumvex_hw_devicelistitem_open_oscilloscope(item0);
    const lumvex_hw_handle generator = lumvex_hw_devicelistitem_open_generator(item1);
    EXPECT_NE(scope, 0u);
    EXPECT_NE(generator, 0u);
    // Closing an item does not close what was opened from it: `scope` came from item0 and still
    // counts as open at the end.
    lumvex_hw_object_close(item0);
    lumvex_hw_object_close(item1);
    lumvex_hw_object_close(generator);
    lumvex_hw_object_close(generator); // a second close does not count twice
    EXPECT_EQ(lumvex_hw_get_last_status(), -11);
    lumvex_hw_fini();
    // The trace is read after fini because the open count stands in fini's own record. The
    // assertion keeps back() off an empty list.
    const auto records = trace();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()["fn"], "lumvex_hw_fini");
    EXPECT_EQ(records.back()["open_handles"], 2); // `again` and `scope`
}

// Two kinds of bad handle are told apart: an unknown number, 0 or a handle of the wrong kind
// leaves -3, while one that was valid and then closed leaves -11. The status is read right after
// the call it belongs to, since a later call replaces it.
TEST_F(Handles, BadHandlesLeaveTheirStatus) {
    start("{}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    const lumvex_hw_handle generator = open(1, LUMVEX_HW_DEVICETYPE_GENERATOR);
    const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);

    lumvex_hw_oscilloscope_get_record_length(12345);
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);
    lumvex_hw_oscilloscope_get_record_length(0);
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);
    lumvex_hw_oscilloscope_get_record_length(generator); // not an oscilloscope
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);
    lumvex_hw_generator_start(scope);
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);
    lumvex_hw_oscilloscope_start(item); // an item is not opened
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);
    EXPECT_EQ(lumvex_hw_devicelistitem_can_open(scope, 1), false);
    EXPECT_EQ(lumvex_hw_get_last_status(), -3);

    // A good close puts the status back to 0, so the -11 that follows comes from using the closed
    // handle.
    lumvex_hw_object_close(scope);
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -11);
    EXPECT_STREQ(lumvex_hw_get_last_status_str(), "Object gone");
    lumvex_hw_object_close(item);
    EXPECT_EQ(lumvex_hw_devicelistitem_open_generator(item), 0u);
    EXPECT_EQ(lumvex_hw_get_last_status(), -11);
}

// The scenario keeps the counts small so that the first index past the end can be tried: one
// trigger input, no outputs, one trigger time on channel 0, and a channel 1 that exists but has no
// trigger.
TEST_F(Handles, ChannelsAndIndexesAreChecked) {
    start(R"({"devices": [{"trigger_inputs": [7], "trigger_outputs": [],
                           "channels": [{"trigger_time_count": 1}, {"has_trigger": false}]}]})");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t status;
    };
    // A bad channel leaves -5, another bad index -22, and a trigger call on an existing channel
    // without a trigger -2. The cases expecting 0 come after failures, so they also show that a
    // good call clears the status.
    const Case cases[] = {
        {"channel 2 of 2", [&] { lumvex_hw_oscilloscope_channel_set_range(scope, 2, 1.0); }, -5},
        {"channel get_enabled", [&] { lumvex_hw_oscilloscope_channel_get_enabled(scope, 9); }, -5},
        {"trigger of channel 5",
         [&] { lumvex_hw_oscilloscope_channel_trigger_set_enabled(scope, 5, true); }, -5},
        {"input 1 of 1", [&] { lumvex_hw_device_trigger_input_get_id(scope, 1); }, -22},
        {"input kind", [&] { lumvex_hw_device_trigger_input_set_kind(scope, 3, 1); }, -22},
        {"output 0 of 0", [&] { lumvex_hw_device_trigger_output_set_enabled(scope, 0, true); },
         -22},
        {"level 2", [&] { lumvex_hw_oscilloscope_channel_trigger_set_level(scope, 0, 2, 0.1); },
         -22},
        {"hysteresis 2",
         [&] { lumvex_hw_oscilloscope_channel_trigger_set_hysteresis(scope, 0, 2, 0.1); }, -22},
        {"time 1 of 1", [&] { lumvex_hw_oscilloscope_channel_trigger_set_time(scope, 0, 1, 1e-3); },
         -22},
        {"time 0 of 1", [&] { lumvex_hw_oscilloscope_channel_trigger_set_time(scope, 0, 0, 1e-3); },
         0},
        {"level 1", [&] { lumvex_hw_oscilloscope_channel_trigger_set_level(scope, 0, 1, 0.1); }, 0},
        {"channel without trigger",
         [&] { lumvex_hw_oscilloscope_channel_trigger_set_kind(scope, 1, 1); }, -2},
        {"its time count", [&] { lumvex_hw_oscilloscope_channel_trigger_get_time_count(scope, 1); },
         -2},
        {"list index", [&] { lumvex_hw_devicelist_get_item_by_index(1); }, -22},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(lumvex_hw_get_last_status(), c.status) << c.what;
    }
    EXPECT_FALSE(lumvex_hw_oscilloscope_channel_has_trigger(scope, 1));
    EXPECT_TRUE(lumvex_hw_oscilloscope_channel_has_trigger(scope, 0));
    EXPECT_EQ(lumvex_hw_device_trigger_input_get_id(scope, 0), 7u);
}

// Setters give back the value now in force. For set_enabled that is the new state, so the false
// after switching off is a success, which the status of 0 confirms.
TEST_F(Handles, SettingsAreRememberedAndReadBack) {
    start("{}");
    const lumvex_hw_handle scope = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_sample_rate(scope, 2.5e6), 2.5e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_record_length(scope, 4096), 4096u);
    EXPECT_EQ(lumvex_hw_oscilloscope_set_resolution(scope, 14), 14u);
    EXPECT_FALSE(lumvex_hw_oscilloscope_channel_set_enabled(scope, 0, false));
    EXPECT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(scope), 2.5e6);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_record_length(scope), 4096u);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_resolution(scope), 14u);
    EXPECT_FALSE(lumvex_hw_oscilloscope_channel_get_enabled(scope, 0));
    EXPECT_TRUE(lumvex_hw_oscilloscope_channel_set_enabled(scope, 0, true));
    EXPECT_TRUE(lumvex_hw_oscilloscope_channel_get_enabled(scope, 0));
    // The range is remembered in the data bounds.
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_set_range(scope, 0, 8.0), 8.0);
    EXPECT_EQ(lumvex_hw_oscilloscope_channel_get_data_value_min(scope, 0), -8.0);
    // Settings a closed and reopened handle finds again.
    lumvex_hw_object_close(scope);
    // Settings stay with the device and not with the handle, so a new handle reads the rate set
    // through the closed one.
    const lumvex_hw_handle reopened = open(0, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
    EXPECT_EQ(lumvex_hw_oscilloscope_get_sample_rate(reopened), 2.5e6);
}

} // namespace
