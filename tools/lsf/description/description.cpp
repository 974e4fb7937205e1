#include "tools/lsf/description/description.h"

#include "lsf/field_catalog.h"
#include "lsf/sample_types.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/json/sample_json.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <fmt/format.h>
#include <initializer_list>
#include <limits>
#include <set>
#include <string_view>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

// A key every object may carry for the reader of the description.
constexpr std::string_view commentKey = "comment";

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw ToolError(path.empty() ? problem : path + ": " + problem);
}

std::string member(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string& path, std::size_t index) {
    return fmt::format("{}[{}]", path, index);
}

void checkKeys(const Json& object, const std::string& path,
               std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) {
        fail(path, "must be an object");
    }
    for (const auto& item : object.items()) {
        if (item.key() != commentKey &&
            std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            fail(member(path, item.key()),
                 fmt::format("unknown key (expected {})", fmt::join(allowed, ", ")));
        }
    }
}

const Json& arrayAt(const Json& object, const std::string& key, const std::string& path) {
    static const Json empty = Json::array();
    if (!object.contains(key)) {
        return empty;
    }
    const Json& value = object.at(key);
    if (!value.is_array()) {
        fail(member(path, key), "must be an array");
    }
    return value;
}

std::int64_t integerAt(const Json& object, const std::string& key, const std::string& path,
                       std::int64_t minimum, std::int64_t maximum) {
    const std::string at = member(path, key);
    if (!object.contains(key)) {
        fail(at, "is missing");
    }
    const Json& value = object.at(key);
    std::optional<std::int64_t> number;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            number = static_cast<std::int64_t>(u);
        }
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    }
    if (!number || *number < minimum || *number > maximum) {
        fail(at, fmt::format("must be an integer from {} to {}", minimum, maximum));
    }
    return *number;
}

bool isFieldNumber(const std::string& key) {
    return !key.empty() && key.size() <= 3 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string knownNames(RecordKind kind) {
    std::vector<std::string_view> names;
    for (const FieldInfo& field : fieldsOf(kind)) {
        names.push_back(field.name);
    }
    return fmt::format("{}", fmt::join(names, ", "));
}

RecordFields parseRecord(const Json& record, RecordKind kind, const std::string& path) {
    if (!record.is_object()) {
        fail(path, "a record must be an object of fields");
    }
    RecordFields fields;
    for (const auto& item : record.items()) {
        const std::string& key = item.key();
        if (key == commentKey) {
            continue;
        }
        const std::string at = member(path, key);
        const FieldInfo* field = nullptr;
        int number = 0;
        if (isFieldNumber(key)) {
            number = std::stoi(key);
            if (number < firstFieldNumber || number > lastFieldNumber) {
                fail(at, fmt::format("field numbers go from {} to {}", firstFieldNumber,
                                     lastFieldNumber));
            }
            field = findField(kind, number);
        } else {
            field = findField(kind, key);
            if (field == nullptr) {
                fail(at, fmt::format("unknown field name for {} records (known: {})",
                                     recordKindName(kind), knownNames(kind)));
            }
            number = field->number;
        }
        if (fields.contains(number)) {
            fail(at, fmt::format("field {} is given twice", number));
        }
        try {
            fields[number] = encodeFieldValue(field, item.value());
        } catch (const ToolError& e) {
            fail(at, e.what());
        }
    }
    return fields;
}

// Either record of a pair defaults to the other one.
RecordPair parsePair(const Json& object, const std::string& key, RecordKind kind,
                     const std::string& parent) {
    RecordPair pair;
    if (!object.contains(key)) {
        return pair;
    }
    const std::string path = member(parent, key);
    const Json& value = object.at(key);
    checkKeys(value, path, {"current", "next"});
    const bool hasCurrent = value.contains("current");
    const bool hasNext = value.contains("next");
    if (hasCurrent) {
        pair.current = parseRecord(value.at("current"), kind, member(path, "current"));
    }
    if (hasNext) {
        pair.next = parseRecord(value.at("next"), kind, member(path, "next"));
    }
    if (!hasCurrent) {
        pair.current = pair.next;
    }
    if (!hasNext) {
        pair.next = pair.current;
    }
    return pair;
}

std::int32_t idAt(const Json& object, const std::string& path) {
    return static_cast<std::int32_t>(integerAt(object, "id", path,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

std::vector<TriggerInputDescription> parseTriggerInputs(const Json& parent,
                                                        const std::string& parentPath) {
    std::vector<TriggerInputDescription> inputs;
    const Json& list = arrayAt(parent, "trigger_inputs", parentPath);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = element(member(parentPath, "trigger_inputs"), i);
        checkKeys(list[i], path, {"id", "trigger"});
        inputs.push_back(
            {idAt(list[i], path), parsePair(list[i], "trigger", RecordKind::TriggerInput, path)});
    }
    return inputs;
}

// The instrument samples every channel at the oscilloscope's rate, while the
// logger stores each measurement with the rate of the channel's record: a
// channel of another rate would make every stored file state a false one.
// Only rates that are both given can be told apart; the records applied are
// the next ones.
void checkChannelSampleRates(const ScopeDescription& scope, const std::string& path) {
    const auto scopeRate = scope.sampler.next.find(ScopeSamplerField::sampleRate.info.number);
    if (scopeRate == scope.sampler.next.end()) {
        return;
    }
    const auto hertz = [](std::int64_t stored) {
        return fixedToDouble(stored, ChannelSamplerField::sampleRate.info.fractionBits);
    };
    for (std::size_t i = 0; i < scope.channels.size(); ++i) {
        const RecordFields& next = scope.channels[i].sampler.next;
        const auto rate = next.find(ChannelSamplerField::sampleRate.info.number);
        if (rate != next.end() && rate->second != scopeRate->second) {
            fail(member(element(member(path, "channels"), i), "sampler.next.sample_rate"),
                 fmt::format("{} Hz differs from the oscilloscope's {} Hz ({}.sampler.next."
                             "sample_rate): the instrument samples at the oscilloscope's rate, "
                             "and the logger would store the channel's with every measurement",
                             hertz(rate->second), hertz(scopeRate->second), path));
        }
    }
}

ScopeDescription parseScope(const Json& scope, const std::string& path) {
    checkKeys(scope, path, {"sampler", "trigger", "channels", "trigger_inputs"});
    ScopeDescription result;
    result.sampler = parsePair(scope, "sampler", RecordKind::ScopeSampler, path);
    result.trigger = parsePair(scope, "trigger", RecordKind::ScopeTrigger, path);
    const Json& channels = arrayAt(scope, "channels", path);
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::string at = element(member(path, "channels"), i);
        checkKeys(channels[i], at, {"number", "sampler", "trigger"});
        // The logger addresses channel number - 1 as a 16-bit index.
        ChannelDescription channel;
        channel.number = static_cast<std::uint32_t>(integerAt(channels[i], "number", at, 1, 65536));
        if (!numbers.insert(channel.number).second) {
            fail(member(at, "number"), fmt::format("channel {} is given twice", channel.number));
        }
        channel.sampler = parsePair(channels[i], "sampler", RecordKind::ChannelSampler, at);
        channel.trigger = parsePair(channels[i], "trigger", RecordKind::ChannelTrigger, at);
        result.channels.push_back(std::move(channel));
    }
    result.triggerInputs = parseTriggerInputs(scope, path);
    checkChannelSampleRates(result, path);
    return result;
}

void checkIniText(const std::string& text, const std::string& path, std::string_view what) {
    if (text.find_first_of("\r\n[]") != std::string::npos) {
        fail(path, fmt::format("a {} must not hold line breaks or square brackets", what));
    }
}

std::string valueText(const Json& value, const std::string& path) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        return fmt::format("{}", value.get<double>());
    }
    fail(path, "a text setting must be a string or a number");
}

// Either the text itself, or {"Section": {"Key": value}} written as lines
// "[Section]" and "Key=value".
std::string parseTextSettings(const Json& value, const std::string& path) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (!value.is_object()) {
        fail(path, "must be a text or an object of sections");
    }
    std::string text;
    for (const auto& section : value.items()) {
        const std::string at = member(path, section.key());
        std::string name = section.key();
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
            name = name.substr(1, name.size() - 2);
        }
        checkIniText(name, at, "section name");
        if (name.empty()) {
            fail(at, "a section name must not be empty");
        }
        if (!section.value().is_object()) {
            fail(at, "a section must be an object of keys");
        }
        text += "[" + name + "]\n";
        for (const auto& entry : section.value().items()) {
            const std::string keyPath = member(at, entry.key());
            if (entry.key().empty() || entry.key().find('=') != std::string::npos) {
                fail(keyPath, "a key must not be empty or hold \"=\"");
            }
            checkIniText(entry.key(), keyPath, "key");
            const std::string v = valueText(entry.value(), keyPath);
            checkIniText(v, keyPath, "value");
            text += entry.key() + "=" + v + "\n";
        }
    }
    return text;
}

WaveformDescription parseWaveform(const Json& value, const std::string& path) {
    checkKeys(value, path, {"type_code", "samples"});
    const std::string codePath = member(path, "type_code");
    if (!value.contains("type_code")) {
        fail(codePath, "is missing");
    }
    const Json& code = value.at("type_code");
    WaveformDescription waveform;
    if (code.is_string()) {
        const std::string text = code.get<std::string>();
        if (const SampleType* named = findSampleType(text)) {
            waveform.typeCode = static_cast<std::uint16_t>(named->code | typeCodeFlag);
        } else {
            std::size_t used = 0;
            unsigned long parsed = 0;
            try {
                parsed = std::stoul(text, &used, 0);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != text.size() || parsed > 0xFFFF) {
                fail(codePath, "must be a 16-bit code (such as 8194 or \"0x2002\") or a sample "
                               "type name (such as \"int16\")");
            }
            waveform.typeCode = static_cast<std::uint16_t>(parsed);
        }
    } else {
        waveform.typeCode =
            static_cast<std::uint16_t>(integerAt(value, "type_code", path, 0, 0xFFFF));
    }
    const SampleType* type = findSampleType(waveform.typeCode);
    if (type == nullptr) {
        fail(codePath, fmt::format("0x{:04X} names no waveform sample type", waveform.typeCode));
    }
    if (value.contains("samples")) {
        try {
            waveform.data = encodeSamples(*type, value.at("samples"));
        } catch (const ToolError& e) {
            fail(member(path, "samples"), e.what());
        }
    }
    return waveform;
}

GeneratorDescription parseGenerator(const Json& generator, const std::string& path) {
    checkKeys(generator, path,
              {"settings", "text_settings", "waveform", "trigger_inputs", "trigger_outputs"});
    GeneratorDescription result;
    if (generator.contains("settings")) {
        result.settings =
            parseRecord(generator.at("settings"), RecordKind::Generator, member(path, "settings"));
    }
    if (generator.contains("text_settings")) {
        result.textSettings =
            parseTextSettings(generator.at("text_settings"), member(path, "text_settings"));
    }
    if (generator.contains("waveform")) {
        result.waveform = parseWaveform(generator.at("waveform"), member(path, "waveform"));
    }
    result.triggerInputs = parseTriggerInputs(generator, path);
    const Json& outputs = arrayAt(generator, "trigger_outputs", path);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string at = element(member(path, "trigger_outputs"), i);
        checkKeys(outputs[i], at, {"id", "enabled", "event"});
        TriggerOutputDescription output;
        output.id = idAt(outputs[i], at);
        if (outputs[i].contains("enabled")) {
            if (!outputs[i].at("enabled").is_boolean()) {
                fail(member(at, "enabled"), "must be true or false");
            }
            output.enabled = outputs[i].at("enabled").get<bool>();
        }
        if (outputs[i].contains("event")) {
            output.event = static_cast<std::uint32_t>(
                integerAt(outputs[i], "event", at, 0, std::numeric_limits<std::uint32_t>::max()));
        }
        result.triggerOutputs.push_back(output);
    }
    return result;
}

} // namespace

Description parseDescription(const Json& document) {
    checkKeys(document, "", {"oscilloscope", "generator"});
    Description description;
    if (document.contains("oscilloscope")) {
        description.oscilloscope = parseScope(document.at("oscilloscope"), "oscilloscope");
    }
    if (document.contains("generator")) {
        description.generator = parseGenerator(document.at("generator"), "generator");
    }
    return description;
}

Description loadDescription(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    Json document;
    try {
        document = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& e) {
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        std::string_view text = e.what();
        if (const auto end = text.find("] "); text.starts_with("[json.") && end != text.npos) {
            text.remove_prefix(end + 2);
        }
        throw ToolError(fmt::format("{}: not valid JSON: {}", path, text));
    }
    try {
        return parseDescription(document);
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", path, e.what()));
    }
}

} // namespace quellrec::tools::lsf
