#include "tools/lsf/description/file_build.h"

#include "lsf/generator_section.h"
#include "lsf/lsf.h"
#include "lsf/record_encoding.h"
#include "lsf/riff.h"
#include "lsf/riff_builder.h"
#include "tools/lsf/files/scratch_file.h"
#include "tools/lsf/tool_error.h"

#include <array>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

using Chunk = RiffListBuilder;

void addRecord(Chunk& list, const char (&id)[5], const RecordFields& fields) {
    list.addData(riffId(id), encodeRecord(fields));
}

void addTriggerPair(Chunk& list, const RecordPair& trigger) {
    addRecord(list, "TRCU", trigger.current);
    addRecord(list, "TRNE", trigger.next);
}

void addTriggerInputs(Chunk& parent, const std::vector<TriggerInputDescription>& inputs) {
    for (const TriggerInputDescription& input : inputs) {
        Chunk& list = parent.addList(riffId("TINP"));
        list.addValue(riffId("TIID"), input.id);
        addTriggerPair(list, input.trigger);
    }
}

void addScope(Chunk& root, const ScopeDescription& scope) {
    Chunk& inst = root.addList(riffId("INST"));
    addRecord(inst, "SACU", scope.sampler.current);
    addRecord(inst, "SANE", scope.sampler.next);
    addTriggerPair(inst, scope.trigger);
    for (const ChannelDescription& channel : scope.channels) {
        Chunk& src = inst.addList(riffId("SRC "));
        src.addValue(riffId("NUM "), channel.number);
        addRecord(src, "SACU", channel.sampler.current);
        addRecord(src, "SANE", channel.sampler.next);
        addTriggerPair(src, channel.trigger);
    }
    addTriggerInputs(inst, scope.triggerInputs);
}

void addGenerator(Chunk& root, const GeneratorDescription& generator) {
    Chunk& awg = root.addList(riffId("AWG "));
    addRecord(awg, "FGCU", generator.settings);
    awg.addText(riffId("INIS"), generator.textSettings);
    if (generator.waveform) {
        GeneratorDataFormat format;
        format.typeCode = generator.waveform->typeCode;
        awg.addValue(riffId("FMT "), format);
        awg.addData(riffId("DATA"), generator.waveform->data);
    }
    addTriggerInputs(awg, generator.triggerInputs);
    for (const TriggerOutputDescription& output : generator.triggerOutputs) {
        Chunk& list = awg.addList(riffId("TOUT"));
        list.addValue(riffId("TOID"), output.id);
        const std::array<std::uint32_t, 2> settings{output.enabled ? 1u : 0u, output.event};
        list.addValue(riffId("TOSE"), settings);
    }
}

} // namespace

std::vector<std::uint8_t> buildFileBytes(const Description& description) {
    Chunk root(riffId("LSF "));
    try {
        if (description.oscilloscope) {
            addScope(root, *description.oscilloscope);
        }
        if (description.generator) {
            addGenerator(root, *description.generator);
        }
        return root.bytes();
    } catch (const std::length_error&) {
        throw ToolError("the described file would be larger than a RIFF file can be (4 GiB)");
    }
}

void checkLoadable(std::span<const std::uint8_t> bytes) {
    const ScratchFile copy(bytes);
    try {
        const LSF lsf(copy.path(), 1);
    } catch (const std::exception& e) {
        throw ToolError(
            fmt::format("the built file would not load in the logger: {}", loadFailureText(e)));
    }
}

} // namespace quellrec::tools::lsf
