/*
 * Turns the JSON text of a scenario into a checked Scenario, or throws a ScenarioError that leads
 * with the path of the faulty value. Small readers each check one JSON value; tables of Key
 * entries tie a key's name to its reader and to the field it fills. readObject() refuses unknown
 * keys and then walks the table over a setup that already holds the defaults, and a reader may
 * itself be the parser of a nested object. Checks that span several devices run once the whole
 * list is read.
 */
#include "scenario.h"

#include "function_table.h"
#include "raw_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <span>
#include <sstream>
#include <string_view>
#include <type_traits>

namespace hwsim {
namespace {

using nlohmann::json;

// Marked noreturn so that a reader can end in fail() without a return value, as asChoice() does.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw ScenarioError(path + ": " + what);
}

std::string member(const std::string& path, std::string_view key) {
    // The scenario itself has the empty path, so its keys get no leading dot: "clock", then
    // "clock.start".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string element(const std::string& path, std::size_t index) {
    // Indices count from 0 as in JSON: the third device is "devices[2]".
    return path + "[" + std::to_string(index) + "]";
}

// Values. Each reader takes one JSON value and its path, and names what it
// expected when the value is not that.

bool asBool(const json& v, const std::string& path) {
    if (!v.is_boolean()) {
        fail(path, "expected true or false");
    }
    return v.get<bool>();
}

// Also takes a whole number written as a float, such as 1e6. `max` is inclusive.
std::uint64_t asUnsigned(const json& v, const std::string& path, std::uint64_t max) {
    std::uint64_t result = 0;
    if (v.is_number_unsigned()) {
        result = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        // The parser stores integers not below 0 as unsigned, so an integer that gets here is
        // negative.
        fail(path, "expected a number not below 0");
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound is 2^64, the first double that no longer fits, so the cast below is always
        // defined. The first test is negated so that NaN fails as well.
        if (!(d >= 0.0) || d != std::floor(d) || d >= 18446744073709551616.0) {
            fail(path, "expected a whole number not below 0");
        }
        result = static_cast<std::uint64_t>(d);
    } else {
        fail(path, "expected a number");
    }
    if (result > max) {
        fail(path, "must not exceed " + std::to_string(max));
    }
    return result;
}

// `min` and `max` are inclusive, and `max` must not be negative, because it is compared as
// unsigned below.
std::int64_t asSigned(const json& v, const std::string& path, std::int64_t min, std::int64_t max) {
    std::int64_t result = 0;
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        result = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // Compared before the cast: a number above INT64_MAX would otherwise turn negative and
        // could pass the range check at the end.
        if (u > static_cast<std::uint64_t>(max)) {
            fail(path, "must not exceed " + std::to_string(max));
        }
        result = static_cast<std::int64_t>(u);
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // INT64_MAX has no exact double, so the float path stops at 9.2e18, a little below 2^63,
        // where the cast cannot overflow. NaN fails the first test, infinities the second.
        if (d != std::floor(d) || !(d >= -9.2e18 && d <= 9.2e18)) {
            fail(path, "expected a whole number");
        }
        result = static_cast<std::int64_t>(d);
    } else {
        fail(path, "expected a number");
    }
    if (result < min || result > max) {
        fail(path, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return result;
}

// A whole number up to `max` (by default the most that T holds), as T.
template <class T, std::uint64_t max = std::numeric_limits<T>::max()>
T asUnsignedOf(const json& v, const std::string& path) {
    // The limit is checked on the 64-bit number before narrowing, so 300 for a std::uint8_t is
    // refused and does not become 44. A `max` given by hand must fit in T.
    return static_cast<T>(asUnsigned(v, path, max));
}

template <class T, std::int64_t min = std::numeric_limits<T>::min(),
          std::int64_t max = std::numeric_limits<T>::max()>
T asSignedOf(const json& v, const std::string& path) {
    // As above, the range is checked before narrowing; `min` and `max` must fit in T.
    return static_cast<T>(asSigned(v, path, min, max));
}

// A whole number from 1 up to `max`.
template <std::uint64_t max>
std::uint64_t asCount(const json& v, const std::string& path) {
    const std::uint64_t count = asUnsigned(v, path, max);
    if (count == 0) {
        fail(path, "expected a number above 0");
    }
    return count;
}

std::uint8_t asResolution(const json& v, const std::string& path) {
    const auto bits = asUnsignedOf<std::uint8_t, 64>(v, path);
    if (bits == 0) {
        fail(path, "expected a number from 1 to 64");
    }
    return bits;
}

std::uint32_t asRawType(const json& v, const std::string& path) {
    const auto type = asUnsignedOf<std::uint32_t>(v, path);
    // The format table decides what is valid; the list in the message is written out by hand and
    // has to follow it.
    if (findRawFormat(type) == nullptr) {
        fail(path, "expected one of 2, 4, 8, 16, 32, 64, 128, 256, 512");
    }
    return type;
}

double asReal(const json& v, const std::string& path) {
    if (!v.is_number()) {
        fail(path, "expected a number");
    }
    return v.get<double>();
}

double asFinite(const json& v, const std::string& path) {
    const double d = asReal(v, path);
    if (!std::isfinite(d)) {
        fail(path, "expected a finite number");
    }
    return d;
}

double asFiniteNotNegative(const json& v, const std::string& path) {
    const double d = asReal(v, path);
    // Written as !(d >= 0.0) so that NaN, for which every such comparison is false, is refused
    // too.
    if (!(d >= 0.0) || !std::isfinite(d)) {
        fail(path, "expected a number not below 0");
    }
    return d;
}

double asPositive(const json& v, const std::string& path) {
    const double d = asReal(v, path);
    if (!(d > 0.0) || !std::isfinite(d)) {
        fail(path, "expected a number above 0");
    }
    return d;
}

std::string asText(const json& v, const std::string& path) {
    if (!v.is_string()) {
        fail(path, "expected a text");
    }
    return v.get<std::string>();
}

// A name a scenario may give, and what it stands for.
template <class T>
struct Choice {
    // Only a view: the name must outlive the table, as string literals do.
    std::string_view name;
    T value;
};

// One of a few names; the entry of `choices` (each with a `name`) it names.
template <class Choices>
const auto& asChoice(const json& v, const std::string& path, const Choices& choices) {
    // The match is exact, including upper and lower case.
    const std::string text = asText(v, path);
    for (const auto& choice : choices) {
        if (choice.name == text) {
            // A reference into `choices`, so the entries must live in static storage or otherwise
            // outlast the result.
            return choice;
        }
    }
    std::string expected = "expected ";
    const std::size_t count = std::size(choices);
    for (std::size_t i = 0; i < count; ++i) {
        // Joins the names for reading: two give "polls" or "realtime"; with more, commas stand
        // between them and " or " comes before the last.
        expected += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
        expected += "\"" + std::string(std::data(choices)[i].name) + "\"";
    }
    fail(path, expected);
}

constexpr Choice<Shape> shapes[] = {{"sine", Shape::Sine},         {"square", Shape::Square},
                                    {"triangle", Shape::Triangle}, {"dc", Shape::Dc},
                                    {"noise", Shape::Noise},       {"generator", Shape::Generator}};

constexpr Choice<Pacing> pacings[] = {{"polls", Pacing::Polls}, {"realtime", Pacing::Realtime}};

Shape asShape(const json& v, const std::string& path) {
    return asChoice(v, path, shapes).value;
}

Pacing asPacing(const json& v, const std::string& path) {
    return asChoice(v, path, pacings).value;
}

// A list of at most `most` entries, each read by `read`.
template <class Read>
auto asList(const json& v, const std::string& path, std::string_view of, Read read,
            std::size_t most = std::numeric_limits<std::size_t>::max(),
            std::string_view tooMany = {}) {
    if (!v.is_array()) {
        fail(path, "expected a list of " + std::string(of));
    }
    // Checked before any entry is read, so an overlong list is refused at once. A caller that sets
    // `most` also gives the message.
    if (v.size() > most) {
        fail(path, std::string(tooMany));
    }
    // The element type is whatever `read` returns; the call inside decltype is never run.
    std::vector<decltype(read(v, path))> entries;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Entries keep their order, and the first faulty one ends the reading with its index in
        // the path.
        entries.push_back(read(v[i], element(path, i)));
    }
    return entries;
}

std::vector<std::uint32_t> asIdList(const json& v, const std::string& path) {
    return asList(v, path, "numbers", asUnsignedOf<std::uint32_t>,
                  std::numeric_limits<std::uint16_t>::max(), "too many entries");
}

// Objects. Each kind of object has one table of its keys; a key that is given
// is read into the setup, which starts as the object's defaults.

template <class Setup>
struct Key {
    std::string_view name;
    // A plain function pointer, so that the tables can be constexpr; lambdas without captures
    // convert to it.
    void (*read)(Setup& setup, const json& value, const std::string& path);
    // A key whose value, given or not, must not exceed another key's: checked
    // right after this key is read, so that faults are named in table order.
    std::string_view limit = {};
    // Null for a key without a limit. `limit` above serves only the message; this function does
    // the comparing.
    bool (*beyondLimit)(const Setup& setup) = nullptr;
};

template <class Setup>
using Keys = std::span<const Key<Setup>>;

// The reader of a key that is one field of the setup.
template <auto field, auto read, class Setup>
void set(Setup& setup, const json& v, const std::string& path) {
    // Field and reader are template arguments, so each pair becomes a function of its own that
    // fits Key::read. The reader throws before the assignment, so a bad value never reaches the
    // setup.
    setup.*field = read(v, path);
}

template <auto field, auto limit, class Setup>
bool beyond(const Setup& setup) {
    // Strictly greater: a record length equal to its maximum is accepted.
    return setup.*field > setup.*limit;
}

// Unknown keys are refused so that a misspelt key does not silently fall back
// to its default; keys starting with "_" are free for comments.
template <class... Tables>
void checkKeys(const json& object, const std::string& path, const Tables&... tables) {
    if (!object.is_object()) {
        // The scenario has no path of its own, so the message needs a name for it.
        fail(path.empty() ? "scenario" : path, "expected an object");
    }
    auto inTable = [](const auto& table, std::string_view key) {
        return std::ranges::any_of(table, [&](const auto& k) { return k.name == key; });
    };
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        // A key is known if any one of the tables has it. parseDevice() relies on this, as it
        // passes the common table together with the one for its kind.
        if (!key.starts_with("_") && !(inTable(tables, key) || ...)) {
            fail(member(path, key), "unknown key");
        }
    }
}

// type_identity keeps the table out of template deduction: Setup follows from `setup` alone, and a
// plain array of keys then converts to the span.
template <class Setup>
void readKeys(const json& object, const std::string& path, Setup& setup,
              std::type_identity_t<Keys<Setup>> keys) {
    // Follows the table and not the object, so keys are read in table order however the scenario
    // lists them. Entries that depend on an earlier one, such as a fault's "returns", need this.
    for (const auto& key : keys) {
        auto it = object.find(key.name);
        if (it != object.end()) {
            key.read(setup, *it, member(path, key.name));
        }
        // Outside the test for a given key, so defaults are checked too: lowering only
        // max_record_length below the default record_length is refused, with record_length named.
        // The limiting key must stand earlier in the table, or its default would be compared.
        if (key.beyondLimit != nullptr && key.beyondLimit(setup)) {
            fail(member(path, key.name), "exceeds " + std::string(key.limit));
        }
    }
}

// An object with one table of keys, read over the defaults of its setup.
template <class Setup>
Setup readObject(const json& object, const std::string& path, Setup setup,
                 std::type_identity_t<Keys<Setup>> keys) {
    // Must come first: find() on a value that is not an object finds nothing, and readKeys() would
    // then quietly keep all defaults.
    checkKeys(object, path, keys);
    readKeys(object, path, setup, keys);
    return setup;
}

constexpr Key<DriftSetup> driftKeys[] = {
    {"amplitude_per_hour", set<&DriftSetup::amplitudePerHour, asFinite>},
    {"offset_per_hour", set<&DriftSetup::offsetPerHour, asFinite>},
    {"period_s", set<&DriftSetup::period, asPositive>},
    {"amplitude_swing", set<&DriftSetup::amplitudeSwing, asFinite>},
    {"offset_swing", set<&DriftSetup::offsetSwing, asFinite>},
};

DriftSetup parseDrift(const json& j, const std::string& path) {
    const DriftSetup d = readObject(j, path, DriftSetup{}, driftKeys);
    // A swing without a period would be silently still.
    if (d.period == 0.0) {
        // period_s accepts only numbers above 0, so a period of 0 means that the key was left out.
        if (d.amplitudeSwing != 0.0) {
            fail(member(path, "amplitude_swing"), "needs period_s");
        }
        if (d.offsetSwing != 0.0) {
            fail(member(path, "offset_swing"), "needs period_s");
        }
    }
    return d;
}

double asChance(const json& v, const std::string& path) {
    const double d = asReal(v, path);
    // Both ends are allowed. The draw it is compared with lies from 0 up to but not including 1,
    // so 0 never hits and 1 always does.
    if (!(d >= 0.0 && d <= 1.0)) {
        fail(path, "expected a number from 0 to 1");
    }
    return d;
}

std::uint64_t asMeasurementNumber(const json& v, const std::string& path) {
    const std::uint64_t n = asUnsignedOf<std::uint64_t>(v, path);
    // A list entry of 0 would match no measurement, as their numbers start at 1.
    if (n == 0) {
        fail(path, "measurements are counted from 1");
    }
    return n;
}

std::vector<std::uint64_t> asMeasurements(const json& v, const std::string& path) {
    // Order and duplicates do not matter: the list is only searched for the number of the current
    // measurement.
    return asList(v, path, "numbers", asMeasurementNumber);
}

// "length" may exceed the channel's record, as the overlay shortens the glitch to fit. Listed
// measurements get their glitch whatever "chance" says.
constexpr Key<GlitchSetup> glitchKeys[] = {
    {"amplitude", set<&GlitchSetup::amplitude, asFinite>},
    {"length", set<&GlitchSetup::length, asCount<recordLengthCeiling>>},
    {"chance", set<&GlitchSetup::chance, asChance>},
    {"measurements", set<&GlitchSetup::measurements, asMeasurements>},
    {"seed", set<&GlitchSetup::seed, asUnsignedOf<std::uint64_t>>},
};

GlitchSetup parseGlitches(const json& j, const std::string& path) {
    return readObject(j, path, GlitchSetup{}, glitchKeys);
}

// "drift" and "glitches" take whole parsers as readers, which extend the path, so a fault inside
// reads like "signal.drift.period_s".
constexpr Key<SignalSetup> signalKeys[] = {
    {"shape", set<&SignalSetup::shape, asShape>},
    {"frequency", set<&SignalSetup::frequency, asFiniteNotNegative>},
    {"amplitude", set<&SignalSetup::amplitude, asFinite>},
    {"offset", set<&SignalSetup::offset, asFinite>},
    {"noise", set<&SignalSetup::noise, asFinite>},
    {"drift", set<&SignalSetup::drift, parseDrift>},
    {"glitches", set<&SignalSetup::glitches, parseGlitches>},
};

SignalSetup parseSignal(const json& j, const std::string& path) {
    return readObject(j, path, SignalSetup{}, signalKeys);
}

constexpr Key<ChannelSetup> channelKeys[] = {
    {"raw_type", set<&ChannelSetup::rawType, asRawType>},
    {"enabled", set<&ChannelSetup::enabled, asBool>},
    {"has_trigger", set<&ChannelSetup::hasTrigger, asBool>},
    {"range", set<&ChannelSetup::range, asPositive>},
    {"trigger_time_count", set<&ChannelSetup::triggerTimeCount, asUnsignedOf<std::uint32_t, 64>>},
    {"trigger_conditions", set<&ChannelSetup::triggerConditions, asUnsignedOf<std::uint32_t>>},
    {"safeground_threshold_max", set<&ChannelSetup::safegroundThresholdMax, asPositive>},
    {"signal", set<&ChannelSetup::signal, parseSignal>},
};

ChannelSetup parseChannel(const json& j, const std::string& path) {
    return readObject(j, path, ChannelSetup{}, channelKeys);
}

// A given list replaces the kind's default channels as a whole, and each entry starts from
// ChannelSetup's own defaults. An empty list is accepted.
std::vector<ChannelSetup> asChannels(const json& v, const std::string& path) {
    return asList(v, path, "channels", parseChannel, 256, "at most 256 channels");
}

constexpr Key<DepartureSetup> departureKeys[] = {
    {"at_s", set<&DepartureSetup::at, asFiniteNotNegative>},
    {"for_s", set<&DepartureSetup::duration, asPositive>},
};

DepartureSetup parseDeparture(const json& j, const std::string& path) {
    // Done step by step instead of through readObject(), because the check for "at_s" belongs
    // between the two: unknown keys are reported first, and no departure is read without its
    // start.
    checkKeys(j, path, departureKeys);
    if (!j.contains("at_s")) {
        fail(path, R"(a departure needs "at_s")");
    }
    DepartureSetup d;
    readKeys(j, path, d, departureKeys);
    return d;
}

// One departure after the other: a device is away at most once at a time.
std::vector<DepartureSetup> asDepartures(const json& v, const std::string& path) {
    auto departures = asList(v, path, "departures", parseDeparture);
    // Comparing neighbours is enough: once each departure starts no earlier than the end of the
    // one before, the whole list is in order and free of overlaps.
    for (std::size_t i = 1; i < departures.size(); ++i) {
        const DepartureSetup& before = departures[i - 1];
        // Without "for_s" a device stays away for good, so only the last departure may leave it
        // out.
        if (!before.duration) {
            fail(element(path, i), "the departure before it never ends");
        }
        // Touching is allowed: after one at 100 for 50 seconds, the next may start at 150 but not
        // at 149.
        if (departures[i].at < before.at + *before.duration) {
            fail(element(path, i) + ".at_s", "before the end of the departure before it");
        }
    }
    return departures;
}

// Keys of every device. "type" is read before all others: it picks the kind.
constexpr Key<DeviceSetup> deviceKeys[] = {
    {"type", [](DeviceSetup&, const json&, const std::string&) {}},
    {"name", set<&DeviceSetup::name, asText>},
    {"serial", set<&DeviceSetup::serial, asUnsignedOf<std::uint32_t>>},
    {"can_open", set<&DeviceSetup::canOpen, asBool>},
    {"io_flag", set<&DeviceSetup::ioFlag, asBool>},
    {"trigger_inputs", set<&DeviceSetup::triggerInputs, asIdList>},
    {"trigger_outputs", set<&DeviceSetup::triggerOutputs, asIdList>},
    {"departures", set<&DeviceSetup::departures, asDepartures>},
};

// Each maximum stands before the key it limits, since the limit is checked as soon as that key has
// been read. These keys are unknown to a generator and refused there.
constexpr Key<DeviceSetup> oscilloscopeKeys[] = {
    {"measure_modes", set<&DeviceSetup::measureModes, asUnsignedOf<std::uint32_t>>},
    {"has_trigger", set<&DeviceSetup::hasTrigger, asBool>},
    {"max_record_length", set<&DeviceSetup::maxRecordLength, asCount<recordLengthCeiling>>},
    {"record_length", set<&DeviceSetup::recordLength, asCount<recordLengthCeiling>>,
     "max_record_length", beyond<&DeviceSetup::recordLength, &DeviceSetup::maxRecordLength>},
    {"max_sample_rate", set<&DeviceSetup::maxSampleRate, asPositive>},
    {"sample_rate", set<&DeviceSetup::sampleRate, asPositive>, "max_sample_rate",
     beyond<&DeviceSetup::sampleRate, &DeviceSetup::maxSampleRate>},
    {"resolution", set<&DeviceSetup::resolution, asResolution>},
    {"data_ready_after_polls", set<&DeviceSetup::dataReadyAfterPolls, asUnsignedOf<std::uint64_t>>},
    {"pacing", set<&DeviceSetup::pacing, asPacing>},
    {"channels", set<&DeviceSetup::channels, asChannels>},
};

constexpr Key<DeviceSetup> generatorKeys[] = {
    {"data_raw_type", set<&DeviceSetup::dataRawType, asRawType>},
};

// Each kind of instrument: its name in a scenario, the keys only it has, and
// the device it is when the scenario says nothing more about it (the fields
// not named here take their initialisers in DeviceSetup).
struct DeviceKind {
    // Named `name` because asChoice() looks for that member; the kinds can thus be searched like
    // any other list of choices.
    std::string_view name;
    Keys<DeviceSetup> keys;
    // Copied for each device and then overwritten key by key. `defaults.type` also identifies the
    // kind in kindOf().
    DeviceSetup defaults;
};

std::span<const DeviceKind> deviceKinds() {
    // Static within the function: DeviceSetup holds strings and vectors, so the table is built on
    // first use, and spans and references into it stay valid afterwards.
    static const DeviceKind kinds[] = {
        {"oscilloscope", oscilloscopeKeys,
         DeviceSetup{.type = DeviceType::Oscilloscope,
                     .name = "SIM-SCOPE",
                     .ioFlag = false,
                     .triggerInputs = {1, 2},
                     .triggerOutputs = {},
                     .channels = {ChannelSetup{}}}},
        {"generator", generatorKeys,
         DeviceSetup{.type = DeviceType::Generator,
                     .name = "SIM-AWG",
                     .ioFlag = true,
                     .triggerInputs = {1},
                     .triggerOutputs = {5},
                     .channels = {}}},
    };
    return kinds;
}

const DeviceKind& kindOf(DeviceType type) {
    for (const auto& kind : deviceKinds()) {
        if (kind.defaults.type == type) {
            return kind;
        }
    }
    // A new DeviceType needs a row in deviceKinds(), or defaultDevice() ends here for it.
    throw std::logic_error("a device type without a kind");
}

DeviceSetup parseDevice(const json& j, const std::string& path) {
    if (!j.is_object()) {
        fail(path, "expected an object");
    }
    auto type = j.find("type");
    // A device without "type" is an oscilloscope. Both branches yield a reference into the static
    // table, so nothing is copied here.
    const DeviceKind& kind = type == j.end() ? kindOf(DeviceType::Oscilloscope)
                                             : asChoice(*type, member(path, "type"), deviceKinds());
    // Both tables in one call, because a key of either is valid; checked one by one, each table
    // would refuse the other's keys.
    checkKeys(j, path, deviceKeys, kind.keys);
    DeviceSetup d = kind.defaults;
    // The common keys are read first, so if both groups have a fault, the one in the common keys
    // is reported.
    readKeys(j, path, d, deviceKeys);
    readKeys(j, path, d, kind.keys);
    return d;
}

// Devices without a serial get one by kind and order: 10001, 10002 ... for
// oscilloscopes, 20001 ... for generators.
void assignSerials(std::vector<DeviceSetup>& devices, const std::vector<bool>& given) {
    // `given` must have one entry per device, in the same order.
    std::uint32_t nextScope = 10001;
    std::uint32_t nextGenerator = 20001;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        auto& next = devices[i].type == DeviceType::Oscilloscope ? nextScope : nextGenerator;
        if (!given[i]) {
            devices[i].serial = next;
        }
        // Counts devices with a serial of their own too, so a number depends only on the position
        // within the kind: if the second of three oscilloscopes has its own serial, the third
        // still gets 10003. Giving one device a serial never renumbers the others.
        ++next;
    }
    // Runs after all serials are set, so it also finds a given serial that equals an assigned one,
    // such as a generator given 10001 beside a first oscilloscope without a serial. The later
    // device of the pair is named.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (devices[k].serial == devices[i].serial) {
                fail(element("devices", i) + ".serial",
                     "serial " + std::to_string(devices[i].serial) + " is used twice");
            }
        }
    }
}

void checkGeneratorSources(const std::vector<DeviceSetup>& devices) {
    // Searched over the whole list beforehand, so a generator may stand after the oscilloscope
    // that uses it.
    const bool hasGenerator = std::ranges::any_of(
        devices, [](const DeviceSetup& d) { return d.type == DeviceType::Generator; });
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (std::size_t c = 0; c < devices[i].channels.size(); ++c) {
            if (devices[i].channels[c].signal.shape == Shape::Generator && !hasGenerator) {
                fail(element(element("devices", i) + ".channels", c) + ".signal.shape",
                     "\"generator\" needs a generator in the scenario");
            }
        }
    }
}

// A reader of its own and not set<>, because serials and generator sources can only be settled
// with all devices known.
void readDevices(Scenario& s, const json& v, const std::string& path) {
    // Replaces the default instruments that parseScenario() put in; an empty list leaves none.
    s.devices = asList(v, path, "devices", parseDevice);
    std::vector<bool> serialGiven;
    for (const auto& device : v) {
        // A DeviceSetup holds just the number, so the JSON is asked whether the key was there.
        // asList() and parseDevice() have already made sure that `v` is a list of objects.
        serialGiven.push_back(device.contains("serial"));
    }
    assignSerials(s.devices, serialGiven);
    checkGeneratorSources(s.devices);
}

// The readers are called for their checks alone and the results dropped. The value stays JSON
// until Library::call() converts it to the function's return type, so whole numbers written as
// floats pass here and are cast there.
void checkReturns(const json& v, ReturnKind kind, const std::string& path) {
    switch (kind) {
    case ReturnKind::Void:
        // fail() does not return, so no break is needed.
        fail(path, "the function returns nothing");
    case ReturnKind::Bool:
        asBool(v, path);
        break;
    case ReturnKind::U8:
        asUnsignedOf<std::uint8_t>(v, path);
        break;
    case ReturnKind::U16:
        asUnsignedOf<std::uint16_t>(v, path);
        break;
    case ReturnKind::U32:
        asUnsignedOf<std::uint32_t>(v, path);
        break;
    case ReturnKind::U64:
        asUnsignedOf<std::uint64_t>(v, path);
        break;
    case ReturnKind::I64:
        asSignedOf<std::int64_t>(v, path);
        break;
    case ReturnKind::F64:
        asReal(v, path);
        break;
    }
}

std::string asFunctionName(const json& v, const std::string& path) {
    std::string name = asText(v, path);
    // Refused here because faults are matched by name: one for a misspelt function would never
    // take effect.
    if (!findFunction(name)) {
        fail(path, "no library function is called \"" + name + "\"");
    }
    return name;
}

std::uint64_t asCallNumber(const json& v, const std::string& path) {
    const std::uint64_t call = asUnsignedOf<std::uint64_t>(v, path);
    if (call == 0) {
        fail(path, "calls are counted from 1");
    }
    return call;
}

double asDelay(const json& v, const std::string& path) {
    const double seconds = asReal(v, path);
    if (!(seconds >= 0.0)) {
        fail(path, "expected a number of seconds not below 0");
    }
    return seconds;
}

// "function" comes first: "returns" is checked against its return type.
constexpr Key<FaultSetup> faultKeys[] = {
    {"function", set<&FaultSetup::function, asFunctionName>},
    {"call", set<&FaultSetup::call, asCallNumber>},
    {"serial", set<&FaultSetup::serial, asUnsignedOf<std::uint32_t>>},
    {"status", set<&FaultSetup::status, asSignedOf<std::int32_t>>},
    {"status_text", set<&FaultSetup::statusText, asText>},
    {"returns",
     [](FaultSetup& f, const json& v, const std::string& path) {
         // Dereferenced without a test: parseFault() insists on "function", and that entry comes
         // earlier in the table, so asFunctionName() has already found the name.
         checkReturns(v, *findFunction(f.function), path);
         f.returns = v;
     }},
    {"signal", set<&FaultSetup::signal, asSignedOf<int, 1, 64>>},
    {"delay_s", set<&FaultSetup::delaySeconds, asDelay>},
};

FaultSetup parseFault(const json& j, const std::string& path) {
    checkKeys(j, path, faultKeys);
    // Must precede readKeys(): without the name, the reader of "returns" would have no function to
    // look up.
    if (!j.contains("function")) {
        fail(path, "a fault needs \"function\"");
    }
    FaultSetup f;
    readKeys(j, path, f, faultKeys);
    return f;
}

std::vector<FaultSetup> asFaults(const json& v, const std::string& path) {
    return asList(v, path, "faults", parseFault);
}

// Neither rate may be negative, so night time cannot run backwards. "start" is in seconds since
// the Unix epoch and may lie in the future; the scaled part of the clock then waits for it.
constexpr Key<ClockSetup> clockKeys[] = {
    {"time_scale", set<&ClockSetup::timeScale, asFiniteNotNegative>},
    {"seconds_per_start", set<&ClockSetup::secondsPerStart, asFiniteNotNegative>},
    {"start", set<&ClockSetup::start, asFinite>},
};

ClockSetup parseClock(const json& j, const std::string& path) {
    return readObject(j, path, ClockSetup{}, clockKeys);
}

constexpr Key<Scenario> scenarioKeys[] = {
    {"attach_after_updates", set<&Scenario::attachAfterUpdates, asUnsignedOf<std::uint64_t>>},
    {"clock", set<&Scenario::clock, parseClock>},
    {"devices", readDevices},
    {"faults", set<&Scenario::faults, asFaults>},
};

} // namespace

const DeviceSetup& defaultDevice(DeviceType type) {
    // Refers to the shared table entry, whose serial is not yet assigned; withSerials() does that
    // on a copy.
    return kindOf(type).defaults;
}

std::vector<DeviceSetup> withSerials(std::vector<DeviceSetup> devices) {
    // Nothing counts as given, so serials already in `devices` are overwritten.
    assignSerials(devices, std::vector<bool>(devices.size(), false));
    return devices;
}

Scenario parseScenario(const std::string& text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string("not valid JSON: ") + e.what());
    }
    // Without "devices": one instrument of each kind.
    Scenario s;
    // These two get the serials 10001 and 20001. They are set before the keys are read, so a
    // "devices" key simply overwrites them.
    s.devices = withSerials(
        {defaultDevice(DeviceType::Oscilloscope), defaultDevice(DeviceType::Generator)});
    // The empty path makes messages start with the key itself.
    return readObject(root, "", std::move(s), scenarioKeys);
}

Scenario loadScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError("scenario " + path + ": cannot read: " + std::strerror(errno));
    }
    std::ostringstream text;
    // An empty file copies nothing and leaves `text` empty; the parser then refuses it as invalid
    // JSON.
    text << in.rdbuf();
    if (in.bad()) {
        throw ScenarioError("scenario " + path + ": cannot read");
    }
    try {
        return parseScenario(text.str());
    } catch (const ScenarioError& e) {
        // Puts the file in front of the path within it, as in "scenario night.json:
        // devices[0].serial: expected a number".
        throw ScenarioError("scenario " + path + ": " + e.what());
    }
}

} // namespace hwsim
