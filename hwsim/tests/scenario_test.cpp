// The scenario file: every key left out takes its documented default, the demo
// scenario is the instrument pair it describes, and each bad value is refused
// with its own line.
#include "sample_reading.h"
#include "sim_fixture.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

using nlohmann::json;

// Everything a program can see of the listed instruments, one measurement of
// each oscilloscope included; the setters come last as they change the state.
json instruments() {
    // The list is brought up to date once per report, before the count and the items are read from
    // it. Both reports of a test therefore come after the same number of updates, which matters
    // because a scenario can tie the list to updates through attach_after_updates.
    lumvex_hw_devicelist_update();
    json seen = json::array();
    for (std::uint32_t i = 0; i < lumvex_hw_devicelist_get_count(); ++i) {
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(i);
        // Both questions are put to the item before it is closed, and both answers go into the
        // report, so a device that changed its kind would show up even if the rest matched.
        const bool scope =
            lumvex_hw_devicelistitem_can_open(item, LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
        const bool generator =
            lumvex_hw_devicelistitem_can_open(item, LUMVEX_HW_DEVICETYPE_GENERATOR);
        // An item that opens as an oscilloscope is opened as one; anything else is opened as a
        // generator. The choice also decides below which calls the handle is used for.
        const lumvex_hw_handle device = scope ? lumvex_hw_devicelistitem_open_oscilloscope(item)
                                              : lumvex_hw_devicelistitem_open_generator(item);
        // The item handle has done its work once the device is open. Everything after this line
        // goes through the device handle.
        lumvex_hw_object_close(item);
        // Zero-filled, so the text ends properly and reads as empty if the call writes nothing.
        // The names used here, such as SIM-SCOPE with its 9 characters, fit well within the 64
        // bytes.
        char name[64] = {};
        lumvex_hw_device_get_name(device, name, sizeof name);
        // A starting value that is neither 0 nor 1. If the call below left the byte alone, the
        // report would show 170 instead of something that passes for a false flag.
        std::uint8_t flag = 0xAA;
        // Passed by address along with the flag, it tells the call that the output buffer holds
        // one byte. It is set anew for each device, so nothing carries over from the call before.
        std::uint32_t size = 1;
        lumvex_hw_object_io(device, 262158, nullptr, 0, &flag, &size);
        // Because every inner list is a pair that begins with a string, the JSON library builds an
        // object from them. The two id lists start as empty arrays, so a device without trigger
        // outputs reports [] and not a missing key or null.
        json d = {{"scope", scope},
                  {"generator", generator},
                  {"name", name},
                  {"serial", lumvex_hw_device_get_serial_number(device)},
                  {"io_flag", flag},
                  {"inputs", json::array()},
                  {"outputs", json::array()}};
        // A 16-bit index is wide enough: the Device cases below show a list of 65536 ids being
        // refused, so the count stays within what k can reach and the loop ends.
        for (std::uint16_t k = 0; k < lumvex_hw_device_trigger_get_input_count(device); ++k) {
            d["inputs"].push_back(lumvex_hw_device_trigger_input_get_id(device, k));
        }
        for (std::uint16_t k = 0; k < lumvex_hw_device_trigger_get_output_count(device); ++k) {
            // The ids are kept in index order. Arrays compare position by position, so [1, 2] and
            // [2, 1] would count as different instruments.
            d["outputs"].push_back(lumvex_hw_device_trigger_output_get_id(device, k));
        }
        // A generator's report ends here. The calls further down take an oscilloscope handle, so
        // the continue must stay ahead of them.
        if (!scope) {
            d["data_raw_type"] = lumvex_hw_generator_get_data_raw_type(device);
            seen.push_back(d);
            continue;
        }
        d["measure_modes"] = lumvex_hw_oscilloscope_get_measure_modes(device);
        d["has_trigger"] = lumvex_hw_oscilloscope_has_trigger(device);
        // Read before set_record_length is called below, so this is the length the scenario starts
        // with, 10000 by default, and not the limit. The same order holds for the sample rate on
        // the next line.
        d["record_length"] = lumvex_hw_oscilloscope_get_record_length(device);
        d["sample_rate"] = lumvex_hw_oscilloscope_get_sample_rate(device);
        d["resolution"] = lumvex_hw_oscilloscope_get_resolution(device);
        const std::uint16_t channels = lumvex_hw_oscilloscope_get_channel_count(device);
        for (std::uint16_t ch = 0; ch < channels; ++ch) {
            // The bounds are fetched channel by channel, before the measurement and before the
            // setters. They are how the scenario's range key becomes visible in the report, both
            // as values and as raw numbers.
            const hwsim::test::Bounds b = hwsim::test::boundsOf(device, ch);
            // The key "channels" comes into being with the first push_back, which turns the fresh
            // null into an array. Inside, the lists of bounds become arrays, not objects, because
            // their first element is a number and not a string.
            d["channels"].push_back(
                {{"raw_type", lumvex_hw_oscilloscope_channel_get_data_raw_type(device, ch)},
                 {"enabled", lumvex_hw_oscilloscope_channel_get_enabled(device, ch)},
                 {"has_trigger", lumvex_hw_oscilloscope_channel_has_trigger(device, ch)},
                 {"values", {b.valueMin, b.valueMax}},
                 {"raw", {b.rawMin, b.rawZero, b.rawMax}},
                 {"time_count", lumvex_hw_oscilloscope_channel_trigger_get_time_count(device, ch)},
                 {"conditions", lumvex_hw_oscilloscope_channel_trigger_get_conditions(device, ch)},
                 {"safeground_max",
                  lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(device, ch)}});
        }
        // Polls: ready at the first poll; real time: a 10 ms record is not.
        lumvex_hw_oscilloscope_start(device);
        // Asked straight after the start, so that the pacing shows. With 10000 samples at 1e6 a
        // second the record lasts 10000 / 1e6 = 0.01 s. A demo that had lost its "realtime" pacing
        // would answer true here and differ from its description.
        d["ready_at_once"] = lumvex_hw_oscilloscope_is_data_ready(device);
        // The measurement is compared exactly, with no tolerance. For the demo scenario, whose
        // second channel has a noise of 0.02, the two runs can only agree if the noise repeats
        // from one start to the next.
        d["record"] = hwsim::test::measure(device);
        // The request lies far beyond any max_sample_rate a scenario here gives, so the rate
        // handed back stands for the limit, 1e9 by default. That makes a key visible which none of
        // the getters above reports.
        d["sample_rate_limit"] = lumvex_hw_oscilloscope_set_sample_rate(device, 1e300);
        // The same trick for max_record_length: the largest 64-bit number is asked for and the
        // length handed back is recorded, 67108864 by default. It has to follow the measurement,
        // which would otherwise run at the limit instead of the scenario's 10000 samples.
        d["record_length_limit"] = lumvex_hw_oscilloscope_set_record_length(
            device, std::numeric_limits<std::uint64_t>::max());
        // Devices are appended in the order of the list, and the comparison respects that order. A
        // scenario that names the same two instruments the other way round is not equal unless the
        // library lists them alike.
        seen.push_back(d);
    }
    return seen;
}

// Every key of the scenario file given its documented default.
// (The night's start and the wander's period have no value to spell out: absent, each init
// starts a night and nothing wanders.)
const char* const everyDefault = R"({
  "attach_after_updates": 0,
  "clock": { "time_scale": 1, "seconds_per_start": 0 },
  "devices": [
    { "type": "oscilloscope", "name": "SIM-SCOPE", "serial": 10001, "can_open": true,
      "io_flag": false, "trigger_inputs": [1, 2], "trigger_outputs": [], "departures": [],
      "measure_modes": 3,
      "has_trigger": true, "record_length": 10000, "sample_rate": 1e6, "resolution": 12,
      "max_sample_rate": 1e9, "max_record_length": 67108864, "data_ready_after_polls": 0,
      "pacing": "polls",
      "channels": [
        { "raw_type": 32, "enabled": true, "has_trigger": true, "range": 4.0,
          "trigger_time_count": 2, "trigger_conditions": 31, "safeground_threshold_max": 10.0,
          "signal": { "shape": "sine", "frequency": 1000, "amplitude": 1.0, "offset": 0.0,
                      "noise": 0.0,
                      "drift": { "amplitude_per_hour": 0, "offset_per_hour": 0,
                                 "amplitude_swing": 0, "offset_swing": 0 },
                      "glitches": { "amplitude": 0, "length": 1, "chance": 0,
                                    "measurements": [], "seed": 1 } } } ] },
    { "type": "generator", "name": "SIM-AWG", "serial": 20001, "can_open": true,
      "io_flag": true, "trigger_inputs": [1], "trigger_outputs": [5], "departures": [],
      "data_raw_type": 2 }
  ],
  "faults": []
})";

// The parameter is the text of a scenario that leaves keys out; SimTest supplies the start.
class Defaults : public SimTest, public ::testing::WithParamInterface<const char*> {};

// Takes the report of the fully spelled-out scenario as the expected value, then starts the
// shortened one and demands the same report. A default changed in the library without changing
// everyDefault, or the other way round, fails here as long as instruments() can see the key. A new
// key therefore needs an entry in both places.
TEST_P(Defaults, KeysLeftOutBehaveAsTheirDocumentedValues) {
    start(everyDefault);
    // An assertion that stops the test, because two refused scenarios could otherwise agree with
    // each other by both showing nothing.
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    const json spelledOut = instruments();
    // Ends the first session before the second start, so the report that follows reflects the
    // second scenario and not settings left by the first, whose rate and record length were pushed
    // to their limits by instruments().
    lumvex_hw_fini();
    start(GetParam());
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(instruments(), spelledOut);
}

// The three texts leave out keys at different depths: the whole device list, then the keys of both
// devices, then the keys of a single channel. An empty device object is an oscilloscope, since
// "type" defaults to that, so only the generator has to be named. The line break inside the last
// raw literal falls between a key and its value, where JSON allows white space.
INSTANTIATE_TEST_SUITE_P(Cases, Defaults,
                         ::testing::Values("{}", R"({"devices": [{}, {"type": "generator"}]})",
                                           R"({"devices": [{"channels": [{}]}, {"type":
                                               "generator"}], "faults": []})"));

using DemoScenario = SimTest;

// Spells the demo scenario out as text, takes its report, and compares the one that startDemo()
// yields. Whoever changes the demo has to change this text with it.
TEST_F(DemoScenario, IsTheInstrumentPairItDescribes) {
    // The keys missing here, such as "can_open" and "enabled", rely on the defaults that the test
    // above pins down. The first channel's signal has the shape "generator", which is accepted
    // because the scenario also holds a generator; without it the start would be refused.
    start(R"({
      "devices": [
        { "type": "generator", "name": "SIM-AWG", "serial": 20001, "io_flag": true,
          "data_raw_type": 2, "trigger_inputs": [1], "trigger_outputs": [5] },
        { "type": "oscilloscope", "name": "SIM-SCOPE", "serial": 10001, "io_flag": false,
          "trigger_inputs": [1, 2], "trigger_outputs": [], "measure_modes": 3,
          "has_trigger": true, "record_length": 10000, "sample_rate": 1000000,
          "resolution": 12, "max_sample_rate": 1000000000, "max_record_length": 67108864,
          "pacing": "realtime",
          "channels": [
            { "raw_type": 32, "range": 4.0, "signal": { "shape": "generator" } },
            { "raw_type": 32, "range": 1.0,
              "signal": { "shape": "sine", "frequency": 500, "amplitude": 0.2,
                          "offset": 0.0, "noise": 0.02 } } ] } ] })");
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    const json described = instruments();
    // The library is closed before the demo starts, as instruments() has already raised the rate
    // and the record length of this session.
    lumvex_hw_fini();
    startDemo();
    ASSERT_EQ(lumvex_hw_get_last_status(), 0);
    EXPECT_EQ(instruments(), described);
}

// One refused scenario: the text to start with and the message expected for it. The WHERE part is
// a path with list indexes counted from 0, for example devices[1].serial for the second device.
struct Refusal {
    std::string text;
    std::string line; // WHERE: WHAT
};

// googletest finds this overload through the type's namespace and uses it to show the parameter. A
// failing case is then named by its expected line instead of a dump of its bytes or a very long
// text, such as the list of 65536 entries.
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.line;
}

// A list of `count` zeros, or of `count` copies of `item`.
std::string listOf(std::size_t count, const std::string& item = "0") {
    // Builds the text for limits that would be too long to write out. A count of 3 gives [0,0,0],
    // and a count of 0 gives [].
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        // The comma goes in front of every entry but the first, since JSON allows none after the
        // last.
        text += (i == 0 ? "" : ",") + item;
    }
    return text + "]";
}

// Wraps a comma-separated run of keys, given without braces, into a scenario with one device:
// "serial": 5 becomes {"devices": [{"serial": 5}]}. The device is an oscilloscope unless the keys
// say otherwise, so generator cases pass their "type" along. Expected lines begin with devices[0].
std::string scope(const std::string& keys) {
    return R"({"devices": [{)" + keys + "}]}";
}

// Nests one level deeper by handing scope() a "channels" list with a single object, so expected
// lines begin with devices[0].channels[0]. The scenario has no generator in it.
std::string channel(const std::string& keys) {
    return scope(R"("channels": [{)" + keys + "}]");
}

// Leaves "devices" out, so the default instruments apply and the fault entry is the one thing that
// can be refused. An empty argument gives an entry without keys, which the first Fault case uses.
std::string fault(const std::string& keys) {
    return R"({"faults": [{)" + keys + "}]}";
}

// Shared by the four suites below, which differ in the part of the scenario file they cover and
// not in how they are checked.
class Refused : public SimTest, public ::testing::WithParamInterface<Refusal> {};

// Starts the scenario and compares everything written to stderr, not just a part of it. A second
// message, a missing line end or another path in front of the text fails the case, so a scenario
// with two faults also settles which one is reported.
TEST_P(Refused, WithTheLineForItsFault) {
    // Has to come before the start, as the message is written while the scenario is being read.
    testing::internal::CaptureStderr();
    start(GetParam().text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "lumvex-hw: scenario " + scenarioPath().string() + ": " + GetParam().line + "\n");
    // The status is the same for every kind of refusal; what went wrong is told by the line alone.
    // Being an EXPECT after an EXPECT, it is still checked when the text differs.
    EXPECT_EQ(lumvex_hw_get_last_status(), -24);
}

// Cases for the top level and the clock. -1 and 1.5 get different messages because the sign and
// the fraction are checked apart. In the 10002 case the second device gives no serial:
// oscilloscopes are counted from 10001, so it gets 10002, which the first has already taken, and
// the later device is the one named.
INSTANTIATE_TEST_SUITE_P(
    Scenario, Refused,
    ::testing::Values(Refusal{"[]", "scenario: expected an object"},
                      Refusal{R"({"devicez": []})", "devicez: unknown key"},
                      Refusal{R"({"attach_after_updates": -1})",
                              "attach_after_updates: expected a number not below 0"},
                      Refusal{R"({"attach_after_updates": 1.5})",
                              "attach_after_updates: expected a whole number not below 0"},
                      Refusal{R"({"attach_after_updates": "1"})",
                              "attach_after_updates: expected a number"},
                      Refusal{R"({"devices": {}})", "devices: expected a list of devices"},
                      Refusal{R"({"devices": [3]})", "devices[0]: expected an object"},
                      Refusal{R"({"devices": [{"serial": 5}, {"serial": 5}]})",
                              "devices[1].serial: serial 5 is used twice"},
                      // A serial given takes the place of one counted.
                      Refusal{R"({"devices": [{"serial": 10002}, {}]})",
                              "devices[1].serial: serial 10002 is used twice"},
                      Refusal{R"({"faults": {}})", "faults: expected a list of faults"},
                      Refusal{R"({"clock": 1})", "clock: expected an object"},
                      Refusal{R"({"clock": {"speed": 2}})", "clock.speed: unknown key"},
                      Refusal{R"({"clock": {"time_scale": -1}})",
                              "clock.time_scale: expected a number not below 0"},
                      Refusal{R"({"clock": {"seconds_per_start": "60"}})",
                              "clock.seconds_per_start: expected a number"},
                      Refusal{R"({"clock": {"start": "now"}})", "clock.start: expected a number"}));

// Several numbers sit one step past a limit: 4294967296 is one more than 32 bits hold, 268435457
// one more than the highest record length, and 257 one channel too many. Others clash with a
// default: a max_sample_rate of 1e5 lies below the default rate of 1e6, so sample_rate is named
// although the text never gives it. In the last case the first departure lasts from 10 to 10 + 20
// = 30 s, and the next one at 20 s falls inside it.
INSTANTIATE_TEST_SUITE_P(
    Device, Refused,
    ::testing::Values(
        Refusal{scope(R"("type": 1)"), "devices[0].type: expected a text"},
        Refusal{scope(R"("type": "multimeter")"),
                R"(devices[0].type: expected "oscilloscope" or "generator")"},
        // The type is read first: it decides which keys there are.
        Refusal{scope(R"("type": "multimeter", "bogus": 1)"),
                R"(devices[0].type: expected "oscilloscope" or "generator")"},
        Refusal{scope(R"("type": "generator", "channels": [])"),
                "devices[0].channels: unknown key"},
        Refusal{scope(R"("type": "generator", "pacing": "polls")"),
                "devices[0].pacing: unknown key"},
        Refusal{scope(R"("data_raw_type": 2)"), "devices[0].data_raw_type: unknown key"},
        Refusal{scope(R"("name": 5)"), "devices[0].name: expected a text"},
        Refusal{scope(R"("serial": 4294967296)"), "devices[0].serial: must not exceed 4294967295"},
        Refusal{scope(R"("can_open": "yes")"), "devices[0].can_open: expected true or false"},
        Refusal{scope(R"("io_flag": 1)"), "devices[0].io_flag: expected true or false"},
        Refusal{scope(R"("trigger_inputs": 1)"),
                "devices[0].trigger_inputs: expected a list of numbers"},
        Refusal{scope(R"("trigger_outputs": [1, -2])"),
                "devices[0].trigger_outputs[1]: expected a number not below 0"},
        Refusal{scope(R"("trigger_inputs": )" + listOf(65536)),
                "devices[0].trigger_inputs: too many entries"},
        Refusal{scope(R"("type": "generator", "data_raw_type": 3)"),
                "devices[0].data_raw_type: expected one of 2, 4, 8, 16, 32, 64, 128, 256, 512"},
        Refusal{scope(R"("measure_modes": 1.5)"),
                "devices[0].measure_modes: expected a whole number not below 0"},
        Refusal{scope(R"("has_trigger": null)"), "devices[0].has_trigger: expected true or false"},
        Refusal{scope(R"("record_length": 0)"),
                "devices[0].record_length: expected a number above 0"},
        Refusal{scope(R"("record_length": 268435457)"),
                "devices[0].record_length: must not exceed 268435456"},
        Refusal{scope(R"("max_record_length": 0)"),
                "devices[0].max_record_length: expected a number above 0"},
        Refusal{scope(R"("max_record_length": 268435457)"),
                "devices[0].max_record_length: must not exceed 268435456"},
        // The default record length must fit a smaller limit too.
        Refusal{scope(R"("max_record_length": 5000)"),
                "devices[0].record_length: exceeds max_record_length"},
        Refusal{scope(R"("record_length": 100000000)"),
                "devices[0].record_length: exceeds max_record_length"},
        // The record length is checked against its limit before the rate is read.
        Refusal{scope(R"("max_record_length": 5000, "sample_rate": -1)"),
                "devices[0].record_length: exceeds max_record_length"},
        Refusal{scope(R"("sample_rate": 0)"), "devices[0].sample_rate: expected a number above 0"},
        Refusal{scope(R"("max_sample_rate": "fast")"),
                "devices[0].max_sample_rate: expected a number"},
        Refusal{scope(R"("max_sample_rate": 1e5)"),
                "devices[0].sample_rate: exceeds max_sample_rate"},
        Refusal{scope(R"("resolution": 0)"),
                "devices[0].resolution: expected a number from 1 to 64"},
        Refusal{scope(R"("resolution": 65)"), "devices[0].resolution: must not exceed 64"},
        Refusal{scope(R"("data_ready_after_polls": -1)"),
                "devices[0].data_ready_after_polls: expected a number not below 0"},
        Refusal{scope(R"("pacing": "fast")"),
                R"(devices[0].pacing: expected "polls" or "realtime")"},
        Refusal{scope(R"("channels": {})"), "devices[0].channels: expected a list of channels"},
        Refusal{scope(R"("channels": )" + listOf(257, "{}")),
                "devices[0].channels: at most 256 channels"},
        Refusal{scope(R"("channels": [{}, []])"), "devices[0].channels[1]: expected an object"},
        Refusal{scope(R"("type": "generator", "departures": 5)"),
                "devices[0].departures: expected a list of departures"},
        Refusal{scope(R"("departures": [{}])"),
                R"(devices[0].departures[0]: a departure needs "at_s")"},
        Refusal{scope(R"("departures": [{"at_s": 10, "until": 20}])"),
                "devices[0].departures[0].until: unknown key"},
        Refusal{scope(R"("departures": [{"at_s": -1}])"),
                "devices[0].departures[0].at_s: expected a number not below 0"},
        Refusal{scope(R"("departures": [{"at_s": 10, "for_s": 0}])"),
                "devices[0].departures[0].for_s: expected a number above 0"},
        Refusal{scope(R"("departures": [{"at_s": 10}, {"at_s": 20}])"),
                "devices[0].departures[1]: the departure before it never ends"},
        Refusal{scope(R"("departures": [{"at_s": 10, "for_s": 20}, {"at_s": 20}])"),
                "devices[0].departures[1].at_s: before the end of the departure before it"}));

// In "measurements": [2, 0] the 2 is fine and the 0 is refused, so the path ends in [1]: list
// positions count from 0 while the measurements themselves count from 1. The "generator" shape
// fails on its second channel because the only device is an oscilloscope. The chance is tried on
// both sides of its range, with 1.5 and -0.1.
INSTANTIATE_TEST_SUITE_P(
    Channel, Refused,
    ::testing::Values(
        Refusal{channel(R"("gain": 2)"), "devices[0].channels[0].gain: unknown key"},
        Refusal{channel(R"("raw_type": 3)"),
                "devices[0].channels[0].raw_type: expected one of 2, 4, 8, 16, 32, 64, 128, "
                "256, 512"},
        Refusal{channel(R"("enabled": 1)"),
                "devices[0].channels[0].enabled: expected true or false"},
        Refusal{channel(R"("has_trigger": "no")"),
                "devices[0].channels[0].has_trigger: expected true or false"},
        Refusal{channel(R"("range": 0)"),
                "devices[0].channels[0].range: expected a number above 0"},
        Refusal{channel(R"("range": "4")"), "devices[0].channels[0].range: expected a number"},
        Refusal{channel(R"("trigger_time_count": 65)"),
                "devices[0].channels[0].trigger_time_count: must not exceed 64"},
        Refusal{channel(R"("trigger_conditions": -1)"),
                "devices[0].channels[0].trigger_conditions: expected a number not below 0"},
        Refusal{channel(R"("safeground_threshold_max": -1)"),
                "devices[0].channels[0].safeground_threshold_max: expected a number above 0"},
        Refusal{channel(R"("signal": 1)"), "devices[0].channels[0].signal: expected an object"},
        Refusal{channel(R"("signal": {"phase": 1})"),
                "devices[0].channels[0].signal.phase: unknown key"},
        Refusal{channel(R"("signal": {"shape": "saw"})"),
                R"(devices[0].channels[0].signal.shape: expected "sine", "square", "triangle", )"
                R"("dc", "noise" or "generator")"},
        Refusal{channel(R"("signal": {"frequency": -1})"),
                "devices[0].channels[0].signal.frequency: expected a number not below 0"},
        Refusal{channel(R"("signal": {"amplitude": "1"})"),
                "devices[0].channels[0].signal.amplitude: expected a number"},
        Refusal{channel(R"("signal": {"offset": true})"),
                "devices[0].channels[0].signal.offset: expected a number"},
        Refusal{channel(R"("signal": {"noise": [0.1]})"),
                "devices[0].channels[0].signal.noise: expected a number"},
        Refusal{scope(R"("channels": [{}, {"signal": {"shape": "generator"}}])"),
                R"(devices[0].channels[1].signal.shape: "generator" needs a generator in the )"
                "scenario"},
        Refusal{channel(R"("signal": {"drift": 1})"),
                "devices[0].channels[0].signal.drift: expected an object"},
        Refusal{channel(R"("signal": {"drift": {"rate": 1}})"),
                "devices[0].channels[0].signal.drift.rate: unknown key"},
        Refusal{channel(R"("signal": {"drift": {"amplitude_per_hour": "1"}})"),
                "devices[0].channels[0].signal.drift.amplitude_per_hour: expected a number"},
        Refusal{channel(R"("signal": {"drift": {"offset_per_hour": null}})"),
                "devices[0].channels[0].signal.drift.offset_per_hour: expected a number"},
        Refusal{channel(R"("signal": {"drift": {"period_s": 0}})"),
                "devices[0].channels[0].signal.drift.period_s: expected a number above 0"},
        // A swing without a period would never move.
        Refusal{channel(R"("signal": {"drift": {"amplitude_swing": 0.1}})"),
                "devices[0].channels[0].signal.drift.amplitude_swing: needs period_s"},
        Refusal{channel(R"("signal": {"drift": {"offset_swing": 0.1}})"),
                "devices[0].channels[0].signal.drift.offset_swing: needs period_s"},
        Refusal{channel(R"("signal": {"glitches": []})"),
                "devices[0].channels[0].signal.glitches: expected an object"},
        Refusal{channel(R"("signal": {"glitches": {"size": 1}})"),
                "devices[0].channels[0].signal.glitches.size: unknown key"},
        Refusal{channel(R"("signal": {"glitches": {"amplitude": "1"}})"),
                "devices[0].channels[0].signal.glitches.amplitude: expected a number"},
        Refusal{channel(R"("signal": {"glitches": {"length": 0}})"),
                "devices[0].channels[0].signal.glitches.length: expected a number above 0"},
        Refusal{channel(R"("signal": {"glitches": {"length": 268435457}})"),
                "devices[0].channels[0].signal.glitches.length: must not exceed 268435456"},
        Refusal{channel(R"("signal": {"glitches": {"chance": 1.5}})"),
                "devices[0].channels[0].signal.glitches.chance: expected a number from 0 to 1"},
        Refusal{channel(R"("signal": {"glitches": {"chance": -0.1}})"),
                "devices[0].channels[0].signal.glitches.chance: expected a number from 0 to 1"},
        Refusal{channel(R"("signal": {"glitches": {"measurements": 3}})"),
                "devices[0].channels[0].signal.glitches.measurements: expected a list of numbers"},
        Refusal{channel(R"("signal": {"glitches": {"measurements": [2, 0]}})"),
                "devices[0].channels[0].signal.glitches.measurements[1]: measurements are "
                "counted from 1"},
        Refusal{channel(R"("signal": {"glitches": {"seed": -1}})"),
                "devices[0].channels[0].signal.glitches.seed: expected a number not below 0"}));

// Most cases name a real function, so the check reaches the key under test. What "returns" may
// hold depends on that function: 256 is too much for the resolution, which ends at 255, 65536 for
// the channel count, which ends at 65535, and a function without a result accepts no value. The
// status is tried one step outside the signed 32-bit range at either end, and each end has its own
// wording.
INSTANTIATE_TEST_SUITE_P(
    Fault, Refused,
    ::testing::Values(
        Refusal{fault(""), R"(faults[0]: a fault needs "function")"},
        Refusal{R"({"faults": [1]})", "faults[0]: expected an object"},
        // Unknown keys are named before a missing function.
        Refusal{fault(R"("fnction": "lumvex_hw_init")"), "faults[0].fnction: unknown key"},
        Refusal{fault(R"("function": 1)"), "faults[0].function: expected a text"},
        Refusal{fault(R"("function": "lumvex_hw_nothing")"),
                R"(faults[0].function: no library function is called "lumvex_hw_nothing")"},
        Refusal{fault(R"("function": "lumvex_hw_init", "call": 0)"),
                "faults[0].call: calls are counted from 1"},
        Refusal{fault(R"("function": "lumvex_hw_init", "serial": -1)"),
                "faults[0].serial: expected a number not below 0"},
        Refusal{fault(R"("function": "lumvex_hw_init", "status": 2147483648)"),
                "faults[0].status: must not exceed 2147483647"},
        Refusal{fault(R"("function": "lumvex_hw_init", "status": -2147483649)"),
                "faults[0].status: must be between -2147483648 and 2147483647"},
        Refusal{fault(R"("function": "lumvex_hw_init", "status": 1.5)"),
                "faults[0].status: expected a whole number"},
        Refusal{fault(R"("function": "lumvex_hw_init", "status_text": 1)"),
                "faults[0].status_text: expected a text"},
        Refusal{fault(R"("function": "lumvex_hw_oscilloscope_start", "returns": 3)"),
                "faults[0].returns: the function returns nothing"},
        Refusal{fault(R"("function": "lumvex_hw_oscilloscope_is_data_ready", "returns": 1)"),
                "faults[0].returns: expected true or false"},
        Refusal{fault(R"("function": "lumvex_hw_oscilloscope_get_resolution", "returns": 256)"),
                "faults[0].returns: must not exceed 255"},
        Refusal{
            fault(R"("function": "lumvex_hw_oscilloscope_get_channel_count", "returns": 65536)"),
            "faults[0].returns: must not exceed 65535"},
        Refusal{fault(R"("function": "lumvex_hw_devicelist_get_count", "returns": -1)"),
                "faults[0].returns: expected a number not below 0"},
        Refusal{fault(R"("function": "lumvex_hw_oscilloscope_get_sample_rate", "returns": "1")"),
                "faults[0].returns: expected a number"},
        Refusal{fault(R"("function": "lumvex_hw_oscilloscope_channel_get_data_raw_value_min",
                         "returns": 1.5)"),
                "faults[0].returns: expected a whole number"},
        Refusal{fault(R"("function": "lumvex_hw_init", "signal": 0)"),
                "faults[0].signal: must be between 1 and 64"},
        Refusal{fault(R"("function": "lumvex_hw_init", "signal": 65)"),
                "faults[0].signal: must not exceed 64"},
        Refusal{fault(R"("function": "lumvex_hw_init", "delay_s": -1)"),
                "faults[0].delay_s: expected a number of seconds not below 0"}));

} // namespace
