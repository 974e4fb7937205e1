#pragma once

// Builds LSF files for tests: settings records from field values, chunk
// trees of whole files, and reading a file back as a tree to check it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quellrec::lsf::test {

using Bytes = std::vector<std::uint8_t>;
// Field number (2 to 63) -> value.
using Fields = std::map<int, std::int64_t>;

// The words of a record that hold no field value.
struct RecordHeader {
    std::uint64_t word0 = 0;
    std::uint64_t word1 = 0;
    std::uint64_t word3 = 0;
};

// Words 0 and 1, the field mask, word 3, then the values in field order.
std::vector<std::uint64_t> encodeRecord(const Fields& fields, const RecordHeader& header = {});
// The same as chunk bytes.
Bytes recordBytes(const Fields& fields, const RecordHeader& header = {});
// The fields of record bytes (trailing bytes of no whole word ignored).
Fields decodeRecord(const Bytes& bytes);

Bytes wordsToBytes(const std::vector<std::uint64_t>& words);
std::vector<std::uint64_t> bytesToWords(const Bytes& bytes);

// A fixed-point field value with `fractionBits` fraction bits, rounded.
std::int64_t toFixed(double value, int fractionBits);

// The bytes of a trivially copyable value, as the host (little-endian) holds it.
template <class T>
Bytes bytesOf(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}
// A value read from the start of `bytes` (which must be long enough).
template <class T>
T valueOf(const Bytes& bytes, std::size_t offset = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (offset + sizeof value > bytes.size()) {
        throw std::out_of_range("valueOf past the end of the bytes");
    }
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}
Bytes textBytes(std::string_view text);
// The identifier of four characters, the first in the lowest byte.
std::uint32_t idOf(std::string_view text);

// A chunk of a tree: a list (id "RIFF", with group and children) or data.
struct Chunk {
    std::string id;
    std::string group;
    Bytes data;
    std::vector<Chunk> children;

    bool operator==(const Chunk&) const = default;
    bool isList() const { return id == "RIFF"; }
    // First child with the identifier, or null.
    const Chunk* find(std::string_view childId) const;
    // First child list of the group, or null.
    const Chunk* findList(std::string_view childGroup) const;
    // All child lists of the group, in order.
    std::vector<const Chunk*> lists(std::string_view childGroup) const;
    // How many children have the identifier.
    std::size_t count(std::string_view childId) const;

    // For changing a built tree; both throw std::out_of_range when missing.
    Chunk& child(std::string_view childId);
    Chunk& list(std::string_view childGroup);
    // Removes every child with the identifier.
    void erase(std::string_view childId);
};
Chunk dataChunk(std::string id, Bytes data);
Chunk listChunk(std::string group, std::vector<Chunk> children);

struct TriggerInputLayout {
    std::int32_t id = 1;
    Fields triggerCurrent;
    Fields triggerNext;
    std::vector<Chunk> extra;
};

struct ChannelLayout {
    std::uint32_t number = 1;
    Fields samplerCurrent;
    Fields samplerNext;
    Fields triggerCurrent;
    Fields triggerNext;
    std::vector<Chunk> extra; // after the records
};

struct ScopeLayout {
    Fields samplerCurrent;
    Fields samplerNext;
    Fields triggerCurrent;
    Fields triggerNext;
    std::vector<ChannelLayout> channels;
    std::vector<TriggerInputLayout> triggerInputs;
    std::vector<Chunk> extra; // after everything else
};

struct TriggerOutputLayout {
    std::int32_t id = 1;
    std::uint32_t enabled = 0;
    std::uint32_t event = 0;
};

struct GeneratorLayout {
    Fields settings; // "FGCU"
    std::vector<TriggerInputLayout> triggerInputs;
    std::vector<TriggerOutputLayout> triggerOutputs;
    std::string ini = "[TGeneratorExtensionSweep]\r\n";
    std::optional<Bytes> format; // "FMT ", see generatorFormat
    std::optional<Bytes> data;   // "DATA"
    std::vector<Chunk> extra;
};

// The 36 bytes of a waveform data format with `typeCode`.
Bytes generatorFormat(std::uint16_t typeCode);

struct FileLayout {
    std::optional<ScopeLayout> scope;
    std::optional<GeneratorLayout> generator;
    std::vector<Chunk> extra; // after the sections
};

Chunk triggerInputList(const TriggerInputLayout& layout);
Chunk channelList(const ChannelLayout& layout);
Chunk scopeList(const ScopeLayout& layout);
Chunk triggerOutputList(const TriggerOutputLayout& layout);
Chunk generatorList(const GeneratorLayout& layout);
// The root list (group "LSF ") of a whole file.
Chunk fileRoot(const FileLayout& layout);

// Writes the tree as a RIFF file; `root` must be a list.
void writeTree(const std::filesystem::path& path, const Chunk& root);
void writeLsf(const std::filesystem::path& path, const FileLayout& layout);
// Reads a RIFF file back as a tree; std::runtime_error when it is not valid.
Chunk readTree(const std::filesystem::path& path);

} // namespace quellrec::lsf::test
