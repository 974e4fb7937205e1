/*
 * Builds one JSON document from two views of a file: the chunk tree parsed from its bytes, and the
 * oscilloscope and generator sections as the loader holds them. Absence has two forms that
 * printDumpText depends on: a whole section, measurement or waveform that is absent is null, while
 * a single optional value has its key left out. The helpers throw without knowing the file's path,
 * which dumpFile adds to their messages.
 */
#include "tools/lsf/dump/file_dump.h"

#include "lsf/lsf.h"
#include "lsf/measurement_chunks.h"
#include "lsf/riff.h"
#include "lsf/riff_layout.h"
#include "lsf/sample_types.h"
#include "tools/lsf/files/chunk_data.h"
#include "tools/lsf/files/loaded_file.h"
#include "tools/lsf/json/sample_json.h"
#include "tools/lsf/tool_error.h"

#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;
using Lumvex::Core::RIFFChunk;

namespace {

// Hexadecimal text, as JSON numbers have no such form; padded to four digits, so 5 becomes
// "0x0005".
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
        // Starts as an array so that a list without children gives [] and not null.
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
    // A parse error of whatever type becomes a ToolError that already names the path, which is why
    // dumpFile calls this outside its own try.
    try {
        return chunkTree(parseRiffLayout(bytes));
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("{}: not a readable LSF file: {}", shownPath, e.what()));
    }
}

Json recordJson(const SettingsRecord& record, RecordKind kind) {
    Json fields = Json::array();
    for (const auto& [number, stored] : record.fields()) {
        // Null for a number that this kind of record has no entry for. Such a field is still
        // listed, with a null name and its raw value, and decodeFieldValue has to accept the null
        // pointer.
        const FieldInfo* field = findField(kind, number);
        Json entry;
        entry["number"] = number;
        entry["name"] = field != nullptr ? Json(field->name) : Json(nullptr);
        entry["value"] = decodeFieldValue(field, stored);
        entry["raw"] = stored;
        // An empty unit leaves the key out, and the text form then prints the value alone.
        if (field != nullptr && !field->unit.empty()) {
            entry["unit"] = field->unit;
        }
        fields.push_back(std::move(entry));
    }
    return fields;
}

// The kind selects the table that field numbers are looked up in, so it must match the section the
// records come from. Current and next share one kind.
Json pairJson(const SettingsRecord& current, const SettingsRecord& next, RecordKind kind) {
    return Json{{"current", recordJson(current, kind)}, {"next", recordJson(next, kind)}};
}

Json triggerInputsJson(std::vector<TriggerInputSection>& inputs) {
    Json result = Json::array();
    for (TriggerInputSection& input : inputs) {
        // The braces make an object, because each element is a pair that starts with a string.
        result.push_back({{"id", input.id()},
                          {"trigger", pairJson(input.triggerCurrent(), input.triggerNext(),
                                               RecordKind::TriggerInput)}});
    }
    return result;
}

// The measurement chunks of a channel as they are stored, whatever they
// hold; null when it has none.
Json measurementJson(const RIFFChunk& list, const std::string& where) {
    namespace chunk = MeasurementChunk;
    // Chunks are looked up one by one in the channel's list, and each that is missing just leaves
    // its keys out, so an incomplete measurement is still shown as far as it goes.
    const LoadedListChunks chunks(list);
    Json m = Json::object();
    if (auto time = readChunk(chunks, chunk::time, where)) {
        m["time"] = *time;
    }
    if (auto rate = readChunk(chunks, chunk::sampleRate, where)) {
        m["sample_rate"] = *rate;
    }
    if (auto resolution = readChunk(chunks, chunk::resolution, where)) {
        m["resolution"] = *resolution;
    }
    if (auto count = readChunk(chunks, chunk::sampleCount, where)) {
        m["sample_count"] = *count;
    }
    if (auto mark = readChunk(chunks, chunk::dataType, where)) {
        m["data_type"] = typeCodeText(*mark);
    }
    if (auto format = readChunk(chunks, chunk::format, where)) {
        // An unknown code is no error here: the code and raw levels are kept and only the name
        // becomes null.
        const SampleType* type = findSampleType(format->typeCode);
        m["type_code"] = typeCodeText(format->typeCode);
        m["sample_type"] = type != nullptr ? Json(type->name) : Json(nullptr);
        m["raw_min"] = format->rawMin;
        m["raw_zero"] = format->rawZero;
        m["raw_max"] = format->rawMax;
    }
    if (auto bounds = readChunk(chunks, chunk::bounds, where)) {
        // Becomes a two-element array, lowest first, since its first element is a number and not a
        // key.
        m["bounds"] = {bounds->lowest, bounds->highest};
    }
    if (auto preTrigger = readChunk(chunks, chunk::preTriggerSamples, where)) {
        m["pre_trigger_samples"] = *preTrigger;
    }
    // Only the size is taken; the samples of a channel are not decoded for the dump.
    if (auto bytes = chunks.size(chunk::data.id)) {
        m["data_bytes"] = *bytes;
    }
    // `m` was made an object at the start, so it is empty only when none of the chunks above was
    // found.
    return m.empty() ? Json(nullptr) : m;
}

Json scopeJson(ScopeSection& scope) {
    Json result;
    // This time is read from the oscilloscope's own list; a channel's time is read separately in
    // measurementJson, and the two are not compared.
    if (auto time = readChunk(LoadedListChunks(*scope.list()), MeasurementChunk::time,
                              "the oscilloscope")) {
        result["time"] = *time;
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
    // Both conditions are needed: code 0 with data present is still reported, by its byte count
    // and with a null type, and a nonzero code without data is reported as well.
    if (code == 0 && data.empty()) {
        return nullptr;
    }
    Json waveform;
    const SampleType* type = findSampleType(code);
    waveform["type_code"] = typeCodeText(code);
    // Code 0 counts as no type even if the table has an entry for it. The same test guards the
    // samples below, so a null name and missing samples go together.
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
    // Taken before the sections are read through lsf(), so the tree shows the bytes of the file
    // and not the loaded state.
    document["tree"] = fileTree(file.bytes(), path);
    LSF& lsf = file.lsf();
    // Handlers are tried in order, so the one for ToolError stays first: its message already says
    // what is wrong and gets only the path in front, while any other exception is reported as
    // damage.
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
