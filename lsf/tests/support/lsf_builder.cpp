/*
 * Turns layouts of field values into chunk trees and bytes, and takes records apart again.
 * fileRoot calls the section builders, these call the channel, input and output builders, and
 * encodeRecord packs the records on the way; writeLsf hands the finished tree to writeTree. The
 * builders keep no state and return values, so a test can alter a tree through Chunk's methods
 * before writing it. Extra chunks come last in their list, so a search for the first match meets
 * the built ones first.
 */
#include "lsf/tests/support/lsf_builder.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace quellrec::lsf::test {

// Fields {2: 5, 4: 7} give mask 0x14 and the six words word0, word1, 0x14, word3, 5, 7. The map
// iterates in ascending field number, which is the order decodeRecord takes the values back in.
// Without fields the record still has its four header words.
std::vector<std::uint64_t> encodeRecord(const Fields& fields, const RecordHeader& header) {
    std::uint64_t mask = 0;
    std::vector<std::uint64_t> values;
    for (const auto& [field, value] : fields) {
        // decodeRecord does not look at bits 0 and 1, and a shift by 64 or more would be
        // undefined.
        if (field < 2 || field > 63) {
            throw std::invalid_argument("record field " + std::to_string(field) +
                                        " outside 2 to 63");
        }
        mask |= std::uint64_t{1} << field;
        values.push_back(static_cast<std::uint64_t>(value));
    }
    std::vector<std::uint64_t> words{header.word0, header.word1, mask, header.word3};
    words.insert(words.end(), values.begin(), values.end());
    return words;
}

Bytes recordBytes(const Fields& fields, const RecordHeader& header) {
    return wordsToBytes(encodeRecord(fields, header));
}

Fields decodeRecord(const Bytes& bytes) {
    const auto words = bytesToWords(bytes);
    // The mask is word 2, so fewer than three words cannot be decoded.
    if (words.size() < 3) {
        throw std::runtime_error("record of " + std::to_string(bytes.size()) + " bytes");
    }
    Fields fields;
    // Values start after the four header words. The index moves on only for set mask bits, so mask
    // 0x14 reads words 4 and 5 as fields 2 and 4; words left over after the last set bit are
    // ignored.
    std::size_t next = 4;
    for (int field = 2; field <= 63; ++field) {
        if ((words[2] >> field & 1u) != 0) {
            if (next >= words.size()) {
                throw std::runtime_error("record lacks value words");
            }
            fields[field] = static_cast<std::int64_t>(words[next++]);
        }
    }
    return fields;
}

Bytes wordsToBytes(const std::vector<std::uint64_t>& words) {
    Bytes bytes(words.size() * 8);
    // The data() of an empty vector may be null, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty()) {
        std::memcpy(bytes.data(), words.data(), bytes.size());
    }
    return bytes;
}

std::vector<std::uint64_t> bytesToWords(const Bytes& bytes) {
    // The division drops an incomplete last word: 20 bytes give 2 words.
    std::vector<std::uint64_t> words(bytes.size() / 8);
    if (!words.empty()) {
        std::memcpy(words.data(), bytes.data(), words.size() * 8);
    }
    return words;
}

std::int64_t toFixed(double value, int fractionBits) {
    // 1.5 with 8 fraction bits gives 384; halves round away from zero. The scaled value must fit
    // in 64 bits.
    return std::llround(std::ldexp(value, fractionBits));
}

Bytes textBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::uint32_t idOf(std::string_view text) {
    if (text.size() != 4) {
        throw std::invalid_argument("identifier \"" + std::string(text) + "\" is not 4 characters");
    }
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // "RIFF" gives 0x46464952. The step through unsigned char keeps a byte of 0x80 or more
        // from being sign-extended over the higher bytes.
        id |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    }
    return id;
}

// The pointer leads into children and holds only until that vector changes. Lists share the id
// "RIFF", so searching for it yields the first list of whichever group.
const Chunk* Chunk::find(std::string_view childId) const {
    for (const auto& child : children) {
        if (child.id == childId) {
            return &child;
        }
    }
    return nullptr;
}

const Chunk* Chunk::findList(std::string_view childGroup) const {
    for (const auto& child : children) {
        if (child.isList() && child.group == childGroup) {
            return &child;
        }
    }
    return nullptr;
}

std::vector<const Chunk*> Chunk::lists(std::string_view childGroup) const {
    std::vector<const Chunk*> found;
    for (const auto& child : children) {
        if (child.isList() && child.group == childGroup) {
            found.push_back(&child);
        }
    }
    return found;
}

std::size_t Chunk::count(std::string_view childId) const {
    std::size_t n = 0;
    for (const auto& child : children) {
        n += child.id == childId ? 1 : 0;
    }
    return n;
}

Chunk& Chunk::child(std::string_view childId) {
    for (auto& c : children) {
        if (c.id == childId) {
            return c;
        }
    }
    throw std::out_of_range("no child \"" + std::string(childId) + "\"");
}

Chunk& Chunk::list(std::string_view childGroup) {
    for (auto& c : children) {
        if (c.isList() && c.group == childGroup) {
            return c;
        }
    }
    throw std::out_of_range("no list \"" + std::string(childGroup) + "\"");
}

void Chunk::erase(std::string_view childId) {
    // Passing "RIFF" removes the child lists of every group.
    std::erase_if(children, [childId](const Chunk& c) { return c.id == childId; });
}

Chunk dataChunk(std::string id, Bytes data) {
    return Chunk{std::move(id), {}, std::move(data), {}};
}

Chunk listChunk(std::string group, std::vector<Chunk> children) {
    // Nested lists bear the id "RIFF" too, which isList() relies on; the group tells them apart.
    return Chunk{"RIFF", std::move(group), {}, std::move(children)};
}

Bytes generatorFormat(std::uint16_t typeCode) {
    Bytes bytes(36, 0);
    bytes[0] = 1;
    // The type code fills bytes 4 and 5, in host byte order.
    std::memcpy(bytes.data() + 4, &typeCode, sizeof typeCode);
    return bytes;
}

Chunk triggerInputList(const TriggerInputLayout& layout) {
    std::vector<Chunk> children{
        dataChunk("TIID", bytesOf(layout.id)),
        dataChunk("TRCU", recordBytes(layout.triggerCurrent)),
        dataChunk("TRNE", recordBytes(layout.triggerNext)),
    };
    children.insert(children.end(), layout.extra.begin(), layout.extra.end());
    return listChunk("TINP", std::move(children));
}

Chunk channelList(const ChannelLayout& layout) {
    std::vector<Chunk> children{
        dataChunk("NUM ", bytesOf(layout.number)),
        dataChunk("SACU", recordBytes(layout.samplerCurrent)),
        dataChunk("SANE", recordBytes(layout.samplerNext)),
        dataChunk("TRCU", recordBytes(layout.triggerCurrent)),
        dataChunk("TRNE", recordBytes(layout.triggerNext)),
    };
    children.insert(children.end(), layout.extra.begin(), layout.extra.end());
    return listChunk("SRC ", std::move(children));
}

Chunk scopeList(const ScopeLayout& layout) {
    std::vector<Chunk> children{
        dataChunk("SACU", recordBytes(layout.samplerCurrent)),
        dataChunk("SANE", recordBytes(layout.samplerNext)),
        dataChunk("TRCU", recordBytes(layout.triggerCurrent)),
        dataChunk("TRNE", recordBytes(layout.triggerNext)),
    };
    for (const auto& channel : layout.channels) {
        children.push_back(channelList(channel));
    }
    for (const auto& input : layout.triggerInputs) {
        children.push_back(triggerInputList(input));
    }
    children.insert(children.end(), layout.extra.begin(), layout.extra.end());
    return listChunk("INST", std::move(children));
}

Chunk triggerOutputList(const TriggerOutputLayout& layout) {
    // The order matters: TriggerOutputSection reads the first word as enabled and the second as
    // event.
    const std::uint32_t settings[2] = {layout.enabled, layout.event};
    return listChunk("TOUT",
                     {dataChunk("TOID", bytesOf(layout.id)), dataChunk("TOSE", bytesOf(settings))});
}

Chunk generatorList(const GeneratorLayout& layout) {
    std::vector<Chunk> children{dataChunk("FGCU", recordBytes(layout.settings))};
    for (const auto& input : layout.triggerInputs) {
        children.push_back(triggerInputList(input));
    }
    for (const auto& output : layout.triggerOutputs) {
        children.push_back(triggerOutputList(output));
    }
    // Added even when the text is empty, whereas the format and data chunks depend on their
    // optional being set; one that is set but empty still gives a chunk.
    children.push_back(dataChunk("INIS", textBytes(layout.ini)));
    if (layout.format) {
        children.push_back(dataChunk("FMT ", *layout.format));
    }
    if (layout.data) {
        children.push_back(dataChunk("DATA", *layout.data));
    }
    children.insert(children.end(), layout.extra.begin(), layout.extra.end());
    return listChunk("AWG ", std::move(children));
}

Chunk fileRoot(const FileLayout& layout) {
    std::vector<Chunk> children;
    if (layout.scope) {
        children.push_back(scopeList(*layout.scope));
    }
    if (layout.generator) {
        children.push_back(generatorList(*layout.generator));
    }
    children.insert(children.end(), layout.extra.begin(), layout.extra.end());
    return listChunk("LSF ", std::move(children));
}

void writeLsf(const std::filesystem::path& path, const FileLayout& layout) {
    writeTree(path, fileRoot(layout));
}

} // namespace quellrec::lsf::test
