/*
 * Builds the bytes of a settings file from a description: the sections are added to a RIFF tree,
 * which is then serialised. The oscilloscope goes into an INST list and the generator into an AWG
 * list, and a section that the description lacks is left out. The small helpers are shared between
 * the sections, so a change to one of them changes the chunks of several lists. checkLoadable is a
 * separate step that buildFileBytes does not call.
 */
#include "tools/lsf/file_build.h"

#include "corelib/riff_tree.h"
#include "lsf/lsf.h"
#include "tools/lsf/record_encoding.h"
#include "tools/lsf/scratch_file.h"
#include "tools/lsf/tool_error.h"

#include <array>
#include <cstring>
#include <fmt/format.h>

namespace {

using riff::Chunk;
using riff::makeId;

void addBytes(Chunk& list, riff::Id id, std::span<const std::uint8_t> bytes) {
    list.addData(id, std::as_bytes(bytes));
}

// The array reference admits only literals of four characters plus the terminator, which is why
// shorter identifiers are padded with a blank, as in "NUM ".
void addRecord(Chunk& list, const char (&id)[5], const RecordFields& fields) {
    addBytes(list, makeId(id), encodeRecord(fields));
}

void addTriggerPair(Chunk& list, const RecordPair& trigger) {
    addRecord(list, "TRCU", trigger.current);
    addRecord(list, "TRNE", trigger.next);
}

void addTriggerInputs(Chunk& parent, const std::vector<TriggerInputDescription>& inputs) {
    for (const TriggerInputDescription& input : inputs) {
        Chunk& list = parent.addList(makeId("TINP"));
        list.addValue(makeId("TIID"), input.id);
        addTriggerPair(list, input.trigger);
    }
}

// The same four record identifiers are used in INST and in each SRC list. Only the enclosing list
// tells whether a record is read by the oscilloscope's field table or by a channel's.
void addScope(Chunk& root, const ScopeDescription& scope) {
    Chunk& inst = root.addList(makeId("INST"));
    addRecord(inst, "SACU", scope.sampler.current);
    addRecord(inst, "SANE", scope.sampler.next);
    addTriggerPair(inst, scope.trigger);
    for (const ChannelDescription& channel : scope.channels) {
        Chunk& src = inst.addList(makeId("SRC "));
        // The channel's number is stored explicitly, so it does not depend on the channel's
        // position in the description.
        src.addValue(makeId("NUM "), channel.number);
        addRecord(src, "SACU", channel.sampler.current);
        addRecord(src, "SANE", channel.sampler.next);
        addTriggerPair(src, channel.trigger);
    }
    addTriggerInputs(inst, scope.triggerInputs);
}

void addGenerator(Chunk& root, const GeneratorDescription& generator) {
    Chunk& awg = root.addList(makeId("AWG "));
    addRecord(awg, "FGCU", generator.settings);
    awg.addText(makeId("INIS"), generator.textSettings);
    if (generator.waveform) {
        // 36 bytes: a word 1, the type code, and zeros.
        std::array<std::uint8_t, 36> format{};
        // memcpy writes in the byte order of the host: on a little-endian machine the format
        // starts 01 00 00 00, followed by the two bytes of the type code. The other 30 bytes keep
        // the zeros from the initialiser.
        const std::uint32_t one = 1;
        std::memcpy(format.data(), &one, sizeof one);
        std::memcpy(format.data() + 4, &generator.waveform->typeCode, sizeof(std::uint16_t));
        addBytes(awg, makeId("FMT "), format);
        addBytes(awg, makeId("DATA"), generator.waveform->data);
    }
    addTriggerInputs(awg, generator.triggerInputs);
    for (const TriggerOutputDescription& output : generator.triggerOutputs) {
        Chunk& list = awg.addList(makeId("TOUT"));
        list.addValue(makeId("TOID"), output.id);
        // Two 32-bit words, the switch first: an enabled output with event 5 gives 1 and 5.
        const std::array<std::uint32_t, 2> settings{output.enabled ? 1u : 0u, output.event};
        list.addValue(makeId("TOSE"), settings);
    }
}

} // namespace

std::vector<std::uint8_t> buildFileBytes(const Description& description) {
    riff::Tree tree;
    try {
        if (description.oscilloscope) {
            addScope(tree.root(), *description.oscilloscope);
        }
        if (description.generator) {
            addGenerator(tree.root(), *description.generator);
        }
    } catch (const std::length_error&) {
        // RIFF keeps sizes in 32 bits, hence the limit. Other exceptions, such as a failed
        // allocation, pass through unchanged.
        throw ToolError("the described file would be larger than a RIFF file can be (4 GiB)");
    }
    const std::vector<std::byte> bytes = tree.serialize();
    std::vector<std::uint8_t> result(bytes.size());
    std::memcpy(result.data(), bytes.data(), bytes.size());
    return result;
}

// LSF takes a path, so the bytes go into a scratch file first. The LSF object is built only to see
// whether its constructor throws. The scratch file is declared outside the try block and so
// outlives it.
void checkLoadable(std::span<const std::uint8_t> bytes) {
    const ScratchFile copy(bytes);
    try {
        const LSF lsf(copy.path(), 1);
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("the built file would not load in the logger: {}", e.what()));
    }
}
