/*
 * Turns a description into the bytes of a RIFF file by filling a tree of list builders from the
 * root down, and tests such bytes by loading them with the logger's own loader. The helpers are
 * handed the list to fill and return nothing, so all results gather under the one root. Building
 * and checking are separate steps: a caller that wants the check passes the built bytes to
 * checkLoadable itself.
 */
#include "tools/lsf/description/file_build.h"

#include "lsf/generator_section.h"
#include "lsf/lsf.h"
#include "lsf/record_encoding.h"
#include "lsf/riff.h"
#include "lsf/riff_builder.h"
#include "lsf/settings_chunks.h"
#include "tools/lsf/files/scratch_file.h"
#include "tools/lsf/tool_error.h"

#include <array>
#include <fmt/format.h>

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

namespace {

using Chunk = RiffListBuilder;

void addRecord(Chunk& list, std::uint32_t id, const RecordFields& fields) {
    list.addData(id, encodeRecord(fields));
}

// The scope, its channels and the trigger inputs all use these same two ids, so only the enclosing
// list tells whose trigger a record describes.
void addTriggerPair(Chunk& list, const RecordPair& trigger) {
    addRecord(list, SettingsChunk::triggerCurrent, trigger.current);
    addRecord(list, SettingsChunk::triggerNext, trigger.next);
}

void addTriggerInputs(Chunk& parent, const std::vector<TriggerInputDescription>& inputs) {
    for (const TriggerInputDescription& input : inputs) {
        // The reference matters: the child is filled after it was added to its parent, and a copy
        // would take the values in its place.
        Chunk& list = parent.addList(ListGroup::triggerInput);
        list.addValue(SettingsChunk::triggerInputId, input.id);
        addTriggerPair(list, input.trigger);
    }
}

void addScope(Chunk& root, const ScopeDescription& scope) {
    Chunk& inst = root.addList(ListGroup::oscilloscope);
    addRecord(inst, SettingsChunk::samplerCurrent, scope.sampler.current);
    addRecord(inst, SettingsChunk::samplerNext, scope.sampler.next);
    addTriggerPair(inst, scope.trigger);
    for (const ChannelDescription& channel : scope.channels) {
        Chunk& src = inst.addList(ListGroup::channel);
        src.addValue(channelNumberChunk.id, channel.number);
        addRecord(src, SettingsChunk::samplerCurrent, channel.sampler.current);
        addRecord(src, SettingsChunk::samplerNext, channel.sampler.next);
        addTriggerPair(src, channel.trigger);
    }
    addTriggerInputs(inst, scope.triggerInputs);
}

void addGenerator(Chunk& root, const GeneratorDescription& generator) {
    Chunk& awg = root.addList(ListGroup::generator);
    addRecord(awg, SettingsChunk::generatorSettings, generator.settings);
    awg.addText(SettingsChunk::textSettings, generator.textSettings);
    // Format and data are written together or not at all, because the type code is what tells how
    // to read the data bytes.
    if (generator.waveform) {
        GeneratorDataFormat format;
        format.typeCode = generator.waveform->typeCode;
        awg.addValue(SettingsChunk::waveformFormat, format);
        awg.addData(SettingsChunk::waveformData, generator.waveform->data);
    }
    addTriggerInputs(awg, generator.triggerInputs);
    for (const TriggerOutputDescription& output : generator.triggerOutputs) {
        Chunk& list = awg.addList(ListGroup::triggerOutput);
        list.addValue(SettingsChunk::triggerOutputId, output.id);
        // The flag comes first, then the event, both as 32-bit words: an enabled output with event
        // 5 is stored as {1, 5}.
        const std::array<std::uint32_t, 2> settings{output.enabled ? 1u : 0u, output.event};
        list.addValue(SettingsChunk::triggerOutputSettings, settings);
    }
}

} // namespace

std::vector<std::uint8_t> buildFileBytes(const Description& description) {
    Chunk root(ListGroup::file);
    // The try spans the adding of chunks as well as bytes(), so a length_error from either gets
    // the same message. Other exceptions pass through unchanged.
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
    // Made outside the try, so that a failure to create the copy is not reported as the logger
    // refusing the file. It also outlives the LSF object that is opened from its path.
    const ScratchFile copy(bytes);
    try {
        const LSF lsf(copy.path(), 1);
    } catch (const std::exception& e) {
        throw ToolError(
            fmt::format("the built file would not load in the logger: {}", loadFailureText(e)));
    }
}

} // namespace quellrec::tools::lsf
