#include "tools/lsf/dump/file_dump.h"

#include "lsf/channel_section.h"
#include "lsf/lsf.h"
#include "lsf/riff.h"
#include "lsf/riff_layout.h"
#include "lsf/sample_types.h"
#include "tools/lsf/files/chunk_data.h"
#include "tools/lsf/files/loaded_file.h"
#include "tools/lsf/json/sample_json.h"
#include "tools/lsf/tool_error.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <initializer_list>
#include <optional>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;
using Lumvex::Core::RIFFChunk;

namespace {

std::string typeCodeText(std::uint16_t code) {
    return fmt::format("0x{:04X}", code);
}

Json chunkTree(const ChunkLayout& chunk) {
    Json node;
    node["id"] = printableIdText(chunk.id);
    if (chunk.isList) {
        node["group"] = printableIdText(chunk.group);
    }
    node["size"] = chunk.size;
    if (chunk.isList) {
        Json children = Json::array();
        for (const ChunkLayout& child : chunk.children) {
            children.push_back(chunkTree(child));
        }
        node["children"] = std::move(children);
    }
    return node;
}

// The tree as the file holds it, before the logger's loading changes
// anything in memory.
Json fileTree(const std::vector<std::uint8_t>& bytes, const std::string& shownPath) {
    try {
        return chunkTree(parseRiffLayout(bytes));
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: not a readable LSF file: {}", shownPath, e.what()));
    }
}

Json recordJson(const SettingsRecord& record, RecordKind kind) {
    Json fields = Json::array();
    for (const auto& [number, stored] : record.fields()) {
        const FieldInfo* field = findField(kind, number);
        Json entry;
        entry["number"] = number;
        entry["name"] = field != nullptr ? Json(field->name) : Json(nullptr);
        entry["value"] = decodeFieldValue(field, stored);
        entry["raw"] = stored;
        if (field != nullptr && !field->unit.empty()) {
            entry["unit"] = field->unit;
        }
        fields.push_back(std::move(entry));
    }
    return fields;
}

Json pairJson(const SettingsRecord& current, const SettingsRecord& next, RecordKind kind) {
    return Json{{"current", recordJson(current, kind)}, {"next", recordJson(next, kind)}};
}

Json triggerInputsJson(std::vector<TriggerInputSection>& inputs) {
    Json result = Json::array();
    for (TriggerInputSection& input : inputs) {
        result.push_back({{"id", input.id()},
                          {"trigger", pairJson(input.triggerCurrent(), input.triggerNext(),
                                               RecordKind::TriggerInput)}});
    }
    return result;
}

// The measurement chunks of a channel; null when it holds none.
Json measurementJson(const RIFFChunk& list, const std::string& where) {
    Json m = Json::object();
    if (auto d = childData(list, "TIMS", {}, where)) {
        m["time"] = std::string(d->begin(), d->end());
    }
    if (auto d = childData(list, "SAFR", {8}, where)) {
        m["sample_rate"] = wordAt<double>(*d, 0);
    }
    if (auto d = childData(list, "RESO", {4, 8}, where)) {
        m["resolution"] =
            d->size() == 4 ? wordAt<std::uint32_t>(*d, 0) : wordAt<std::uint64_t>(*d, 0);
    }
    if (auto d = childData(list, "DASI", {8}, where)) {
        m["sample_count"] = wordAt<std::uint64_t>(*d, 0);
    }
    if (auto d = childData(list, "DATY", {2}, where)) {
        m["data_type"] = typeCodeText(wordAt<std::uint16_t>(*d, 0));
    }
    if (auto d = childData(list, "FMT ", {sizeof(MeasurementFormat)}, where)) {
        const auto format = wordAt<MeasurementFormat>(*d, 0);
        const SampleType* type = findSampleType(format.typeCode);
        m["type_code"] = typeCodeText(format.typeCode);
        m["sample_type"] = type != nullptr ? Json(type->name) : Json(nullptr);
        m["raw_min"] = format.rawMin;
        m["raw_zero"] = format.rawZero;
        m["raw_max"] = format.rawMax;
    }
    if (auto d = childData(list, "BNDS", {16}, where)) {
        m["bounds"] = {wordAt<double>(*d, 0), wordAt<double>(*d, 8)};
    }
    if (auto d = childData(list, "PRSA", {8}, where)) {
        m["pre_trigger_samples"] = wordAt<std::int64_t>(*d, 0);
    }
    if (const auto data = findChild(list, riffId("DATA"))) {
        m["data_bytes"] = dataSize(*data);
    }
    return m.empty() ? Json(nullptr) : m;
}

Json scopeJson(ScopeSection& scope) {
    Json result;
    const auto time = findChild(*scope.list(), riffId("TIMS"));
    if (time) {
        const std::vector<std::uint8_t> text = readAllData(*time);
        result["time"] = std::string(text.begin(), text.end());
    }
    result["sampler"] =
        pairJson(scope.samplerCurrent(), scope.samplerNext(), RecordKind::ScopeSampler);
    result["trigger"] =
        pairJson(scope.triggerCurrent(), scope.triggerNext(), RecordKind::ScopeTrigger);
    Json channels = Json::array();
    for (ChannelSection& channel : scope.channels()) {
        const std::string where = fmt::format("channel {}", channel.number());
        channels.push_back({{"number", channel.number()},
                            {"sampler", pairJson(channel.samplerCurrent(), channel.samplerNext(),
                                                 RecordKind::ChannelSampler)},
                            {"trigger", pairJson(channel.triggerCurrent(), channel.triggerNext(),
                                                 RecordKind::ChannelTrigger)},
                            {"measurement", measurementJson(*channel.list(), where)}});
    }
    result["channels"] = std::move(channels);
    result["trigger_inputs"] = triggerInputsJson(scope.triggerInputs());
    return result;
}

Json waveformJson(const GeneratorSection& generator) {
    const std::uint16_t code = generator.dataFormat().typeCode;
    const std::vector<std::uint8_t> data = generator.data();
    if (code == 0 && data.empty()) {
        return nullptr;
    }
    Json waveform;
    const SampleType* type = findSampleType(code);
    waveform["type_code"] = typeCodeText(code);
    waveform["sample_type"] = type != nullptr && code != 0 ? Json(type->name) : Json(nullptr);
    waveform["data_bytes"] = data.size();
    if (type != nullptr && code != 0) {
        waveform["samples"] = decodeSamples(*type, data);
    }
    return waveform;
}

Json generatorJson(GeneratorSection& generator) {
    Json result;
    result["settings"] = recordJson(generator.settings(), RecordKind::Generator);
    result["text_settings"] = generator.iniSettings().text();
    result["waveform"] = waveformJson(generator);
    result["trigger_inputs"] = triggerInputsJson(generator.triggerInputs());
    Json outputs = Json::array();
    for (const TriggerOutputSection& output : generator.triggerOutputs()) {
        outputs.push_back(
            {{"id", output.id()}, {"enabled", output.enabled()}, {"event", output.event()}});
    }
    result["trigger_outputs"] = std::move(outputs);
    return result;
}

} // namespace

Json dumpFile(const std::string& path) {
    LoadedFile file(path);
    Json document;
    document["file"] = path;
    document["size"] = file.bytes().size();
    document["tree"] = fileTree(file.bytes(), path);
    LSF& lsf = file.lsf();
    try {
        document["oscilloscope"] =
            lsf.scopeSection() != nullptr ? scopeJson(*lsf.scopeSection()) : Json(nullptr);
        document["generator"] = lsf.generatorSection() != nullptr
                                    ? generatorJson(*lsf.generatorSection())
                                    : Json(nullptr);
    } catch (const ToolError& e) {
        throw ToolError(fmt::format("{}: {}", path, e.what()));
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: damaged: {}", path, e.what()));
    }
    return document;
}

} // namespace quellrec::tools::lsf
