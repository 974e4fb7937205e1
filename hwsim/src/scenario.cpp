#include "scenario.h"

#include "function_table.h"
#include "raw_format.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string_view>

namespace hwsim {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw ScenarioError(path + ": " + what);
}

std::string member(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string element(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// Unknown keys are refused so that a misspelt key does not silently fall back
// to its default; keys starting with "_" are free for comments.
void checkKeys(const json& object, const std::string& path,
               std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) {
        fail(path.empty() ? "scenario" : path, "expected an object");
    }
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (key.starts_with("_")) {
            continue;
        }
        bool known = false;
        for (auto a : allowed) {
            known = known || a == key;
        }
        if (!known) {
            fail(member(path, key), "unknown key");
        }
    }
}

bool asBool(const json& v, const std::string& path) {
    if (!v.is_boolean()) {
        fail(path, "expected true or false");
    }
    return v.get<bool>();
}

std::uint64_t asUnsigned(const json& v, const std::string& path, std::uint64_t max) {
    std::uint64_t result = 0;
    if (v.is_number_unsigned()) {
        result = v.get<std::uint64_t>();
    } else if (v.is_number_integer()) {
        fail(path, "expected a number not below 0");
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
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

std::int64_t asSigned(const json& v, const std::string& path, std::int64_t min, std::int64_t max) {
    std::int64_t result = 0;
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        result = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(max)) {
            fail(path, "must not exceed " + std::to_string(max));
        }
        result = static_cast<std::int64_t>(u);
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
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

double asReal(const json& v, const std::string& path) {
    if (!v.is_number()) {
        fail(path, "expected a number");
    }
    return v.get<double>();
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

template <class F>
void ifPresent(const json& object, std::string_view key, const std::string& path, F&& apply) {
    auto it = object.find(key);
    if (it != object.end()) {
        apply(*it, member(path, key));
    }
}

std::vector<std::uint32_t> asIdList(const json& v, const std::string& path) {
    if (!v.is_array()) {
        fail(path, "expected a list of numbers");
    }
    if (v.size() > std::numeric_limits<std::uint16_t>::max()) {
        fail(path, "too many entries");
    }
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < v.size(); ++i) {
        ids.push_back(static_cast<std::uint32_t>(
            asUnsigned(v[i], element(path, i), std::numeric_limits<std::uint32_t>::max())));
    }
    return ids;
}

std::uint32_t asRawType(const json& v, const std::string& path) {
    const auto type = asUnsigned(v, path, std::numeric_limits<std::uint32_t>::max());
    if (findRawFormat(static_cast<std::uint32_t>(type)) == nullptr) {
        fail(path, "expected one of 2, 4, 8, 16, 32, 64, 128, 256, 512");
    }
    return static_cast<std::uint32_t>(type);
}

SignalSetup parseSignal(const json& j, const std::string& path) {
    checkKeys(j, path, {"shape", "frequency", "amplitude", "offset", "noise"});
    SignalSetup s;
    ifPresent(j, "shape", path, [&](const json& v, const std::string& p) {
        const std::string shape = asText(v, p);
        if (shape == "sine") {
            s.shape = Shape::Sine;
        } else if (shape == "square") {
            s.shape = Shape::Square;
        } else if (shape == "triangle") {
            s.shape = Shape::Triangle;
        } else if (shape == "dc") {
            s.shape = Shape::Dc;
        } else if (shape == "noise") {
            s.shape = Shape::Noise;
        } else if (shape == "generator") {
            s.shape = Shape::Generator;
        } else {
            fail(p, "expected \"sine\", \"square\", \"triangle\", \"dc\", \"noise\" or "
                    "\"generator\"");
        }
    });
    ifPresent(j, "frequency", path, [&](const json& v, const std::string& p) {
        s.frequency = asReal(v, p);
        if (!(s.frequency >= 0.0) || !std::isfinite(s.frequency)) {
            fail(p, "expected a number not below 0");
        }
    });
    auto finite = [](double& target) {
        return [&target](const json& v, const std::string& p) {
            target = asReal(v, p);
            if (!std::isfinite(target)) {
                fail(p, "expected a finite number");
            }
        };
    };
    ifPresent(j, "amplitude", path, finite(s.amplitude));
    ifPresent(j, "offset", path, finite(s.offset));
    ifPresent(j, "noise", path, finite(s.noise));
    return s;
}

ChannelSetup parseChannel(const json& j, const std::string& path) {
    checkKeys(j, path,
              {"raw_type", "enabled", "has_trigger", "range", "trigger_time_count",
               "trigger_conditions", "safeground_threshold_max", "signal"});
    ChannelSetup c;
    ifPresent(j, "raw_type", path,
              [&](const json& v, const std::string& p) { c.rawType = asRawType(v, p); });
    ifPresent(j, "enabled", path,
              [&](const json& v, const std::string& p) { c.enabled = asBool(v, p); });
    ifPresent(j, "has_trigger", path,
              [&](const json& v, const std::string& p) { c.hasTrigger = asBool(v, p); });
    ifPresent(j, "range", path,
              [&](const json& v, const std::string& p) { c.range = asPositive(v, p); });
    ifPresent(j, "trigger_time_count", path, [&](const json& v, const std::string& p) {
        c.triggerTimeCount = static_cast<std::uint32_t>(asUnsigned(v, p, 64));
    });
    ifPresent(j, "trigger_conditions", path, [&](const json& v, const std::string& p) {
        c.triggerConditions =
            static_cast<std::uint32_t>(asUnsigned(v, p, std::numeric_limits<std::uint32_t>::max()));
    });
    ifPresent(j, "safeground_threshold_max", path, [&](const json& v, const std::string& p) {
        c.safegroundThresholdMax = asPositive(v, p);
    });
    ifPresent(j, "signal", path,
              [&](const json& v, const std::string& p) { c.signal = parseSignal(v, p); });
    return c;
}

DeviceSetup parseDevice(const json& j, const std::string& path) {
    if (!j.is_object()) {
        fail(path, "expected an object");
    }
    DeviceSetup d;
    ifPresent(j, "type", path, [&](const json& v, const std::string& p) {
        const std::string type = asText(v, p);
        if (type == "oscilloscope") {
            d.type = DeviceType::Oscilloscope;
        } else if (type == "generator") {
            d.type = DeviceType::Generator;
        } else {
            fail(p, "expected \"oscilloscope\" or \"generator\"");
        }
    });
    const bool scope = d.type == DeviceType::Oscilloscope;
    if (scope) {
        checkKeys(j, path,
                  {"type", "name", "serial", "can_open", "io_flag", "trigger_inputs",
                   "trigger_outputs", "measure_modes", "has_trigger", "record_length",
                   "sample_rate", "resolution", "max_sample_rate", "max_record_length",
                   "data_ready_after_polls", "pacing", "channels"});
        d.name = "SIM-SCOPE";
        d.ioFlag = false;
        d.triggerInputs = {1, 2};
        d.channels.resize(1);
    } else {
        checkKeys(j, path,
                  {"type", "name", "serial", "can_open", "io_flag", "trigger_inputs",
                   "trigger_outputs", "data_raw_type"});
        d.name = "SIM-AWG";
        d.ioFlag = true;
        d.triggerInputs = {1};
        d.triggerOutputs = {5};
    }
    ifPresent(j, "name", path, [&](const json& v, const std::string& p) { d.name = asText(v, p); });
    ifPresent(j, "serial", path, [&](const json& v, const std::string& p) {
        d.serial =
            static_cast<std::uint32_t>(asUnsigned(v, p, std::numeric_limits<std::uint32_t>::max()));
    });
    ifPresent(j, "can_open", path,
              [&](const json& v, const std::string& p) { d.canOpen = asBool(v, p); });
    ifPresent(j, "io_flag", path,
              [&](const json& v, const std::string& p) { d.ioFlag = asBool(v, p); });
    ifPresent(j, "trigger_inputs", path,
              [&](const json& v, const std::string& p) { d.triggerInputs = asIdList(v, p); });
    ifPresent(j, "trigger_outputs", path,
              [&](const json& v, const std::string& p) { d.triggerOutputs = asIdList(v, p); });
    if (!scope) {
        ifPresent(j, "data_raw_type", path,
                  [&](const json& v, const std::string& p) { d.dataRawType = asRawType(v, p); });
        return d;
    }
    ifPresent(j, "measure_modes", path, [&](const json& v, const std::string& p) {
        d.measureModes =
            static_cast<std::uint32_t>(asUnsigned(v, p, std::numeric_limits<std::uint32_t>::max()));
    });
    ifPresent(j, "has_trigger", path,
              [&](const json& v, const std::string& p) { d.hasTrigger = asBool(v, p); });
    ifPresent(j, "max_record_length", path, [&](const json& v, const std::string& p) {
        d.maxRecordLength = asUnsigned(v, p, recordLengthCeiling);
        if (d.maxRecordLength == 0) {
            fail(p, "expected a number above 0");
        }
    });
    ifPresent(j, "record_length", path, [&](const json& v, const std::string& p) {
        d.recordLength = asUnsigned(v, p, recordLengthCeiling);
        if (d.recordLength == 0) {
            fail(p, "expected a number above 0");
        }
    });
    if (d.recordLength > d.maxRecordLength) {
        fail(member(path, "record_length"), "exceeds max_record_length");
    }
    ifPresent(j, "max_sample_rate", path,
              [&](const json& v, const std::string& p) { d.maxSampleRate = asPositive(v, p); });
    ifPresent(j, "sample_rate", path,
              [&](const json& v, const std::string& p) { d.sampleRate = asPositive(v, p); });
    if (d.sampleRate > d.maxSampleRate) {
        fail(member(path, "sample_rate"), "exceeds max_sample_rate");
    }
    ifPresent(j, "resolution", path, [&](const json& v, const std::string& p) {
        d.resolution = static_cast<std::uint8_t>(asUnsigned(v, p, 64));
        if (d.resolution == 0) {
            fail(p, "expected a number from 1 to 64");
        }
    });
    ifPresent(j, "data_ready_after_polls", path, [&](const json& v, const std::string& p) {
        d.dataReadyAfterPolls = asUnsigned(v, p, std::numeric_limits<std::uint64_t>::max());
    });
    ifPresent(j, "pacing", path, [&](const json& v, const std::string& p) {
        const std::string pacing = asText(v, p);
        if (pacing == "polls") {
            d.pacing = Pacing::Polls;
        } else if (pacing == "realtime") {
            d.pacing = Pacing::Realtime;
        } else {
            fail(p, "expected \"polls\" or \"realtime\"");
        }
    });
    ifPresent(j, "channels", path, [&](const json& v, const std::string& p) {
        if (!v.is_array()) {
            fail(p, "expected a list of channels");
        }
        if (v.size() > 256) {
            fail(p, "at most 256 channels");
        }
        d.channels.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            d.channels.push_back(parseChannel(v[i], element(p, i)));
        }
    });
    return d;
}

void checkReturns(const json& v, ReturnKind kind, const std::string& path) {
    switch (kind) {
    case ReturnKind::Void:
        fail(path, "the function returns nothing");
    case ReturnKind::Bool:
        if (!v.is_boolean()) {
            fail(path, "expected true or false");
        }
        break;
    case ReturnKind::U8:
        asUnsigned(v, path, std::numeric_limits<std::uint8_t>::max());
        break;
    case ReturnKind::U16:
        asUnsigned(v, path, std::numeric_limits<std::uint16_t>::max());
        break;
    case ReturnKind::U32:
        asUnsigned(v, path, std::numeric_limits<std::uint32_t>::max());
        break;
    case ReturnKind::U64:
        asUnsigned(v, path, std::numeric_limits<std::uint64_t>::max());
        break;
    case ReturnKind::I64:
        asSigned(v, path, std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max());
        break;
    case ReturnKind::F64:
        asReal(v, path);
        break;
    }
}

FaultSetup parseFault(const json& j, const std::string& path) {
    checkKeys(
        j, path,
        {"function", "call", "serial", "status", "status_text", "returns", "signal", "delay_s"});
    FaultSetup f;
    auto fn = j.find("function");
    if (fn == j.end()) {
        fail(path, "a fault needs \"function\"");
    }
    f.function = asText(*fn, member(path, "function"));
    const auto kind = findFunction(f.function);
    if (!kind) {
        fail(member(path, "function"), "no library function is called \"" + f.function + "\"");
    }
    ifPresent(j, "call", path, [&](const json& v, const std::string& p) {
        f.call = asUnsigned(v, p, std::numeric_limits<std::uint64_t>::max());
        if (*f.call == 0) {
            fail(p, "calls are counted from 1");
        }
    });
    ifPresent(j, "serial", path, [&](const json& v, const std::string& p) {
        f.serial =
            static_cast<std::uint32_t>(asUnsigned(v, p, std::numeric_limits<std::uint32_t>::max()));
    });
    ifPresent(j, "status", path, [&](const json& v, const std::string& p) {
        f.status =
            static_cast<std::int32_t>(asSigned(v, p, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
    });
    ifPresent(j, "status_text", path,
              [&](const json& v, const std::string& p) { f.statusText = asText(v, p); });
    ifPresent(j, "returns", path, [&](const json& v, const std::string& p) {
        checkReturns(v, *kind, p);
        f.returns = v;
    });
    ifPresent(j, "signal", path, [&](const json& v, const std::string& p) {
        f.signal = static_cast<int>(asSigned(v, p, 1, 64));
    });
    ifPresent(j, "delay_s", path, [&](const json& v, const std::string& p) {
        const double seconds = asReal(v, p);
        if (!(seconds >= 0.0)) {
            fail(p, "expected a number of seconds not below 0");
        }
        f.delaySeconds = seconds;
    });
    return f;
}

// Devices without a serial get one by kind and order: 10001, 10002 ... for
// oscilloscopes, 20001 ... for generators.
void assignSerials(std::vector<DeviceSetup>& devices, const std::vector<bool>& given) {
    std::uint32_t nextScope = 10001;
    std::uint32_t nextGenerator = 20001;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        auto& next = devices[i].type == DeviceType::Oscilloscope ? nextScope : nextGenerator;
        if (!given[i]) {
            devices[i].serial = next;
        }
        ++next;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
            if (devices[k].serial == devices[i].serial) {
                fail(element("devices", i) + ".serial",
                     "serial " + std::to_string(devices[i].serial) + " is used twice");
            }
        }
    }
}

} // namespace

Scenario parseScenario(const std::string& text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw ScenarioError(std::string("not valid JSON: ") + e.what());
    }
    checkKeys(root, "", {"attach_after_updates", "devices", "faults"});
    Scenario s;
    ifPresent(root, "attach_after_updates", "", [&](const json& v, const std::string& p) {
        s.attachAfterUpdates = asUnsigned(v, p, std::numeric_limits<std::uint64_t>::max());
    });
    auto devices = root.find("devices");
    std::vector<bool> serialGiven;
    if (devices == root.end()) {
        s.devices.push_back(parseDevice(json::object(), "devices[0]"));
        s.devices.push_back(parseDevice(json{{"type", "generator"}}, "devices[1]"));
        serialGiven = {false, false};
    } else {
        if (!devices->is_array()) {
            fail("devices", "expected a list of devices");
        }
        for (std::size_t i = 0; i < devices->size(); ++i) {
            s.devices.push_back(parseDevice((*devices)[i], element("devices", i)));
            serialGiven.push_back((*devices)[i].contains("serial"));
        }
    }
    assignSerials(s.devices, serialGiven);
    bool hasGenerator = false;
    for (const auto& d : s.devices) {
        hasGenerator = hasGenerator || d.type == DeviceType::Generator;
    }
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        for (std::size_t c = 0; c < s.devices[i].channels.size(); ++c) {
            if (s.devices[i].channels[c].signal.shape == Shape::Generator && !hasGenerator) {
                fail(element(element("devices", i) + ".channels", c) + ".signal.shape",
                     "\"generator\" needs a generator in the scenario");
            }
        }
    }
    ifPresent(root, "faults", "", [&](const json& v, const std::string& p) {
        if (!v.is_array()) {
            fail(p, "expected a list of faults");
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            s.faults.push_back(parseFault(v[i], element(p, i)));
        }
    });
    return s;
}

Scenario loadScenarioFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError("scenario " + path + ": cannot read: " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw ScenarioError("scenario " + path + ": cannot read");
    }
    try {
        return parseScenario(text.str());
    } catch (const ScenarioError& e) {
        throw ScenarioError("scenario " + path + ": " + e.what());
    }
}

} // namespace hwsim
