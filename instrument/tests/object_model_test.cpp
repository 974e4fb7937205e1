#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "testsupport/simulator_session.h"

#include <lumvex/hw.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Lumvex::Hardware;
using nlohmann::json;
using quellrec::testsupport::SimulatorSession;

constexpr std::uint32_t scopeSerial = 10001;
constexpr std::uint32_t generatorSerial = 20001;

json scope(json settings = json::object()) {
    json device = {{"type", "oscilloscope"}, {"serial", scopeSerial}};
    device.update(settings);
    return device;
}

json generator(json settings = json::object()) {
    json device = {{"type", "generator"}, {"serial", generatorSerial}};
    device.update(settings);
    return device;
}

std::unique_ptr<DeviceListItem> listItem(std::uint32_t index) {
    lumvex_hw_devicelist_update();
    checkLastStatus();
    auto item = std::make_unique<DeviceListItem>(lumvex_hw_devicelist_get_item_by_index(index));
    checkLastStatus();
    return item;
}

// Opens the instrument of a device-list entry and deletes the item before the
// instrument's object is made, so the object is shown not to need its item.
template <class Instrument>
std::unique_ptr<Instrument> openInstrument(std::uint32_t index,
                                           std::uint32_t (*open)(std::uint32_t item)) {
    std::unique_ptr<DeviceListItem> item = listItem(index);
    const std::uint32_t handle = open(item->handle());
    checkLastStatus();
    item.reset();
    return std::make_unique<Instrument>(handle);
}

std::unique_ptr<Oscilloscope> openOscilloscope(std::uint32_t index) {
    return openInstrument<Oscilloscope>(index, &lumvex_hw_devicelistitem_open_oscilloscope);
}

std::unique_ptr<Generator> openGenerator(std::uint32_t index) {
    return openInstrument<Generator>(index, &lumvex_hw_devicelistitem_open_generator);
}

std::vector<std::string> functionNames(const std::vector<json>& trace) {
    std::vector<std::string> names;
    for (const json& line : trace) {
        names.push_back(line.at("fn"));
    }
    return names;
}

std::size_t closesOf(const SimulatorSession& session, std::uint32_t serial) {
    std::size_t count = 0;
    for (const json& line : session.calls("lumvex_hw_object_close")) {
        if (line.value("serial", 0u) == serial) {
            ++count;
        }
    }
    return count;
}

// Every handle the library gave out is closed, none of them twice.
void expectAllClosedOnce(SimulatorSession& session) {
    session.finish();
    const std::vector<json> fini = session.calls("lumvex_hw_fini");
    ASSERT_EQ(fini.size(), 1u);
    EXPECT_EQ(fini[0].at("open_handles"), 0);
    for (const json& line : session.calls("lumvex_hw_object_close")) {
        EXPECT_EQ(line.at("status"), 0) << line.dump();
    }
}

TEST(ObjectModel, DeviceListsOneItemPerTriggerInputAndOutput) {
    struct Case {
        json inputs, outputs;
    };
    const Case cases[] = {{json::array(), json::array()}, {{1, 2, 3}, {5}}, {{4}, {6, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs.dump() + " " + c.outputs.dump());
        SimulatorSession session(
            json{{"devices",
                  {generator({{"trigger_inputs", c.inputs}, {"trigger_outputs", c.outputs}})}}});
        const std::unique_ptr<Generator> device = openGenerator(0);
        EXPECT_EQ(device->triggerInputs.handle, device->handle());
        ASSERT_EQ(device->triggerInputs.items.size(), c.inputs.size());
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            EXPECT_EQ(device->triggerInputs.items[i]->handle, device->handle());
            EXPECT_EQ(device->triggerInputs.items[i]->index, i);
        }
        EXPECT_EQ(device->triggerOutputs.handle, device->handle());
        ASSERT_EQ(device->triggerOutputs.items.size(), c.outputs.size());
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_EQ(device->triggerOutputs.items[i]->handle, device->handle());
            EXPECT_EQ(device->triggerOutputs.items[i]->index, i);
        }
    }
}

template <class List>
void expectTriggerPair(const List& list, std::uint32_t handle, std::uint16_t channel) {
    EXPECT_EQ(list.handle, handle);
    EXPECT_EQ(list.channel, channel);
    ASSERT_EQ(list.items.size(), 2u);
    for (std::uint32_t index = 0; index < 2; ++index) {
        EXPECT_EQ(list.items[index]->handle, handle);
        EXPECT_EQ(list.items[index]->channel, channel);
        EXPECT_EQ(list.items[index]->index, index);
    }
}

TEST(ObjectModel, ChannelsWithTriggersGetTwoLevelsHysteresesAndTimes) {
    // Channel 0 can use one trigger time only; it still gets two.
    SimulatorSession session(
        json{{"devices",
              {scope({{"has_trigger", true},
                      {"trigger_inputs", {1, 2}},
                      {"channels",
                       {{{"has_trigger", true}, {"trigger_time_count", 1}},
                        {{"has_trigger", false}},
                        {{"has_trigger", true}, {"trigger_time_count", 2}}}}})}}});
    const std::unique_ptr<Oscilloscope> device = openOscilloscope(0);
    const std::uint32_t handle = device->handle();
    ASSERT_EQ(device->channels.items.size(), 3u);
    const bool hasTrigger[] = {true, false, true};
    for (std::uint16_t c = 0; c < 3; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const OscilloscopeChannel& channel = *device->channels.items[c];
        EXPECT_EQ(channel.handle, handle);
        EXPECT_EQ(channel.channel, c);
        ASSERT_EQ(channel.trigger != nullptr, hasTrigger[c]);
        if (channel.trigger) {
            EXPECT_EQ(channel.trigger->handle, handle);
            EXPECT_EQ(channel.trigger->channel, c);
            expectTriggerPair(channel.trigger->levels, handle, c);
            expectTriggerPair(channel.trigger->hystereses, handle, c);
            expectTriggerPair(channel.trigger->times, handle, c);
        }
    }
    ASSERT_NE(device->trigger, nullptr);
    EXPECT_EQ(device->trigger->handle, handle);
    EXPECT_EQ(device->triggerInputs.items.size(), 2u);
    EXPECT_TRUE(device->triggerOutputs.items.empty());
}

TEST(ObjectModel, OscilloscopeWithoutTriggerHasNullTrigger) {
    SimulatorSession session(json{
        {"devices", {scope({{"has_trigger", false}, {"channels", {{{"has_trigger", false}}}}})}}});
    const std::unique_ptr<Oscilloscope> device = openOscilloscope(0);
    EXPECT_EQ(device->trigger, nullptr);
    ASSERT_EQ(device->channels.items.size(), 1u);
    EXPECT_EQ(device->channels.items[0]->trigger, nullptr);
}

TEST(ObjectModel, ConstructionAsksEachCountOnceInOrderAndChecksNoStatus) {
    // A failing count query gives no items instead of an exception.
    SimulatorSession session(json{
        {"devices",
         {scope({{"trigger_inputs", {1, 2}},
                 {"trigger_outputs", {3}},
                 {"channels", {{{"has_trigger", true}}, {{"has_trigger", false}}}}})}},
        {"faults", {{{"function", "lumvex_hw_device_trigger_get_input_count"}, {"status", -11}}}}});
    const std::unique_ptr<Oscilloscope> device = openOscilloscope(0);
    const std::vector<std::string> expected = {
        "lumvex_hw_devicelistitem_open_oscilloscope", "lumvex_hw_object_close",
        "lumvex_hw_device_trigger_get_input_count",   "lumvex_hw_device_trigger_get_output_count",
        "lumvex_hw_oscilloscope_get_channel_count",   "lumvex_hw_oscilloscope_channel_has_trigger",
        "lumvex_hw_oscilloscope_channel_has_trigger", "lumvex_hw_oscilloscope_has_trigger",
    };
    const std::vector<std::string> names = functionNames(session.trace());
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       names.end()),
              expected);
    const std::vector<json> channelQueries =
        session.calls("lumvex_hw_oscilloscope_channel_has_trigger");
    ASSERT_EQ(channelQueries.size(), 2u);
    EXPECT_EQ(channelQueries[0].at("args"), json::array({0}));
    EXPECT_EQ(channelQueries[1].at("args"), json::array({1}));
    EXPECT_TRUE(device->triggerInputs.items.empty());
    EXPECT_EQ(device->triggerOutputs.items.size(), 1u);
    ASSERT_EQ(device->channels.items.size(), 2u);
    EXPECT_NE(device->channels.items[0]->trigger, nullptr);
    EXPECT_EQ(device->channels.items[1]->trigger, nullptr);
}

TEST(DeviceName, ReadsTheNameWithTwoCalls) {
    const std::string names[] = {"SIM-SCOPE", "", std::string(300, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE("name of length " + std::to_string(name.size()));
        SimulatorSession session(json{{"devices", {scope({{"name", name}})}}});
        const std::unique_ptr<Oscilloscope> device = openOscilloscope(0);
        EXPECT_EQ(device->name(), name);
        const std::vector<json> calls = session.calls("lumvex_hw_device_get_name");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].at("args"), json::array({0}));
        EXPECT_EQ(calls[1].at("args"), json::array({name.size() + 1}));
    }
}

TEST(DeviceName, FailingNameCallThrowsAndLeavesTheDeviceUsable) {
    // The first name() fails measuring, the second filling the buffer.
    SimulatorSession session(
        json{{"devices", {generator({{"name", "SIM-AWG"}})}},
             {"faults",
              {{{"function", "lumvex_hw_device_get_name"}, {"call", 1}, {"status", -3}},
               {{"function", "lumvex_hw_device_get_name"},
                {"call", 3},
                {"status", -19},
                {"status_text", "name gone"}}}}});
    {
        const std::unique_ptr<Generator> device = openGenerator(0);
        EXPECT_THROW(device->name(), InvalidHandleException);
        try {
            device->name();
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "name gone");
            EXPECT_EQ(e.status, -19);
        }
        EXPECT_EQ(device->name(), "SIM-AWG");
    }
    EXPECT_EQ(closesOf(session, generatorSerial), 2u); // the list item and the device
    expectAllClosedOnce(session);
}

// The text of the plain runtime error an object I/O operation throws.
template <class Operation>
std::string objectIoFailure(Operation operation) {
    try {
        operation();
    } catch (const Exception& e) {
        return std::string("status exception: ") + e.what();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "nothing thrown";
}

TEST(IoFlag, ReadsTheDeviceFlagByte) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        SimulatorSession session(json{{"devices", {generator({{"io_flag", flag}})}}});
        const std::unique_ptr<Generator> device = openGenerator(0);
        EXPECT_EQ(device->readIoFlag(), flag);
        const std::vector<json> calls = session.calls("lumvex_hw_object_io");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].value("serial", 0u), generatorSerial);
        EXPECT_EQ(calls[0].at("args"), json::array({262158, 0})); // code, no input
    }
}

TEST(IoFlag, FailingReadThrowsNamingTheCodeAndLeavesTheDeviceUsable) {
    SimulatorSession session(
        json{{"devices", {scope({{"io_flag", true}})}},
             {"faults", {{{"function", "lumvex_hw_object_io"}, {"call", 1}, {"status", -1}}}}});
    {
        const std::unique_ptr<Oscilloscope> device = openOscilloscope(0);
        EXPECT_EQ(objectIoFailure([&] { device->readIoFlag(); }),
                  "lumvex_hw_object_io 262158 failed");
        EXPECT_TRUE(device->readIoFlag());
    }
    EXPECT_EQ(closesOf(session, scopeSerial), 2u);
    expectAllClosedOnce(session);
}

TEST(IoFlag, SetsTheLibraryFlagOnTheLibraryHandle) {
    SimulatorSession session(json::object());
    EXPECT_NO_THROW(setLibraryIoFlag(true));
    const std::vector<json> calls = session.calls("lumvex_hw_object_io");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].contains("serial"));
    EXPECT_EQ(calls[0].at("args"), json::array({65537, 1})); // code, one byte of input
    EXPECT_EQ(calls[0].at("status"), 0);
}

TEST(IoFlag, FailingLibraryFlagThrowsNamingTheCode) {
    SimulatorSession session(
        json{{"faults", {{{"function", "lumvex_hw_object_io"}, {"status", -2}}}}});
    EXPECT_EQ(objectIoFailure([] { setLibraryIoFlag(true); }), "lumvex_hw_object_io 65537 failed");
}

TEST(Ownership, DeletingEachObjectClosesItsHandleOnce) {
    SimulatorSession session(json{{"devices", {scope(), generator()}}});
    lumvex_hw_devicelist_update();
    auto scopeItem = std::make_unique<DeviceListItem>(lumvex_hw_devicelist_get_item_by_index(0));
    auto generatorItem =
        std::make_unique<DeviceListItem>(lumvex_hw_devicelist_get_item_by_index(1));
    auto oscilloscope = std::make_unique<Oscilloscope>(
        lumvex_hw_devicelistitem_open_oscilloscope(scopeItem->handle()));
    auto awg = std::make_unique<Generator>(
        lumvex_hw_devicelistitem_open_generator(generatorItem->handle()));
    EXPECT_EQ(session.calls("lumvex_hw_object_close").size(), 0u);

    // Deleted through the base, as the driver does: items first, then the devices.
    struct Step {
        std::unique_ptr<Object> object;
        std::size_t scopeCloses, generatorCloses;
    };
    Step steps[] = {{std::move(scopeItem), 1, 0},
                    {std::move(generatorItem), 1, 1},
                    {std::move(oscilloscope), 2, 1},
                    {std::move(awg), 2, 2}};
    for (Step& step : steps) {
        step.object.reset();
        EXPECT_EQ(closesOf(session, scopeSerial), step.scopeCloses);
        EXPECT_EQ(closesOf(session, generatorSerial), step.generatorCloses);
    }
    EXPECT_EQ(session.calls("lumvex_hw_object_close").size(), 4u);
    expectAllClosedOnce(session);
}

} // namespace

namespace {

using Call = std::function<void()>;

Call onOscilloscope(void (*use)(const Oscilloscope&)) {
    return [use] { use(*openOscilloscope(0)); };
}

Call onFirstChannel(void (*use)(const OscilloscopeChannel&)) {
    return [use] { use(*openOscilloscope(0)->channels.items.at(0)); };
}

} // namespace

// Each call the program relies on raises the status exception of its failure, and the
// objects made so far still close their handles.
TEST(CheckedCalls, EachRaisesTheExceptionOfItsFailedStatus) {
    struct Case {
        std::string function;
        Call call;
    };
    const Case cases[] = {
        {"lumvex_hw_devicelistitem_can_open",
         [] { static_cast<void>(listItem(0)->canOpen(DeviceType::oscilloscope)); }},
        {"lumvex_hw_devicelistitem_open_oscilloscope",
         [] { static_cast<void>(listItem(0)->openOscilloscope()); }},
        {"lumvex_hw_devicelistitem_open_generator",
         [] { static_cast<void>(listItem(1)->openGenerator()); }},
        {"lumvex_hw_device_get_serial_number",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.serialNumber()); })},
        {"lumvex_hw_oscilloscope_get_measure_modes",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.measureModes()); })},
        {"lumvex_hw_oscilloscope_start", onOscilloscope([](const Oscilloscope& s) { s.start(); })},
        {"lumvex_hw_oscilloscope_stop", onOscilloscope([](const Oscilloscope& s) { s.stop(); })},
        {"lumvex_hw_oscilloscope_is_data_ready",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.isDataReady()); })},
        {"lumvex_hw_oscilloscope_get_data_raw", onOscilloscope([](const Oscilloscope& s) {
             std::vector<void*> buffers(s.channels.items.size(), nullptr);
             static_cast<void>(
                 s.readRawData(buffers.data(), static_cast<std::uint16_t>(buffers.size()), 0, 1));
         })},
        {"lumvex_hw_oscilloscope_get_record_length",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.recordLength()); })},
        {"lumvex_hw_oscilloscope_get_sample_rate",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.sampleRate()); })},
        {"lumvex_hw_oscilloscope_get_resolution",
         onOscilloscope([](const Oscilloscope& s) { static_cast<void>(s.resolution()); })},
        {"lumvex_hw_oscilloscope_channel_get_enabled",
         onFirstChannel([](const OscilloscopeChannel& c) { static_cast<void>(c.enabled()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_raw_type",
         onFirstChannel([](const OscilloscopeChannel& c) { static_cast<void>(c.dataRawType()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_value_min",
         onFirstChannel([](const OscilloscopeChannel& c) { static_cast<void>(c.dataValueMin()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_value_max",
         onFirstChannel([](const OscilloscopeChannel& c) { static_cast<void>(c.dataValueMax()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_raw_value_min",
         onFirstChannel(
             [](const OscilloscopeChannel& c) { static_cast<void>(c.dataRawValueMin()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_raw_value_zero",
         onFirstChannel(
             [](const OscilloscopeChannel& c) { static_cast<void>(c.dataRawValueZero()); })},
        {"lumvex_hw_oscilloscope_channel_get_data_raw_value_max",
         onFirstChannel(
             [](const OscilloscopeChannel& c) { static_cast<void>(c.dataRawValueMax()); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        SimulatorSession session(json{{"devices", {scope(), generator()}},
                                      {"faults", {{{"function", c.function}, {"status", -5}}}}});
        EXPECT_THROW(c.call(), InvalidChannelException);
        EXPECT_EQ(session.calls(c.function).size(), 1u);
        expectAllClosedOnce(session);
    }
}
