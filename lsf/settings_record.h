#pragma once

#include "lsf/riff.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quellrec::lsf {

// A record of 64-bit words: two header words, the field mask, one more kept
// word, then one value per present field in ascending field order. The field
// map is what was read; the word buffer is what is written back.
class SettingsRecord {
public:
    explicit SettingsRecord(std::shared_ptr<Lumvex::Core::RIFFChunk> chunk);
    SettingsRecord(const SettingsRecord&) = delete;
    SettingsRecord& operator=(const SettingsRecord&) = delete;
    SettingsRecord(SettingsRecord&& other) noexcept;
    SettingsRecord& operator=(SettingsRecord&& other) noexcept;
    virtual ~SettingsRecord();

    bool has(int field) const;
    // The field's value; std::out_of_range "map::at" when absent.
    const std::int64_t& at(int field) const;
    // The same, writable, for callers that work on a read value in place. The
    // map is only what was read and the buffer is what goes back to the file,
    // so a value changed here is never written.
    std::int64_t& at(int field);
    // Whether the record holds no field.
    bool empty() const;
    const std::map<int, std::int64_t>& fields() const { return fields_; }

    // Writes the buffer into the chunk (size, then data).
    void writeBack() const;
    // Takes over the other record's words; the field map stays as read.
    void copyBuffer(const SettingsRecord& other);
    const std::vector<std::uint64_t>& buffer() const { return buffer_; }
    const std::shared_ptr<Lumvex::Core::RIFFChunk>& chunk() const { return chunk_; }

protected:
    // Write-back at the end of a record's life: failures only print `failureText`.
    void writeBackOnRelease(const char* failureText) noexcept;

private:
    std::shared_ptr<Lumvex::Core::RIFFChunk> chunk_;
    std::map<int, std::int64_t> fields_;
    std::vector<std::uint64_t> buffer_;
};

// A record written back into its chunk when it is destroyed or assigned over; a write-back
// that fails then only prints `failureText` on standard output.
template <const char* failureText>
class WrittenBackRecord : public SettingsRecord {
public:
    using SettingsRecord::SettingsRecord;
    WrittenBackRecord(WrittenBackRecord&&) noexcept = default;
    WrittenBackRecord& operator=(WrittenBackRecord&& other) noexcept {
        if (this != &other) {
            writeBackOnRelease(failureText);
            SettingsRecord::operator=(std::move(other));
        }
        return *this;
    }
    ~WrittenBackRecord() override { writeBackOnRelease(failureText); }
};

inline constexpr char samplerWriteBackFailure[] = "Error SA setData\n";
inline constexpr char triggerWriteBackFailure[] = "Error TR setData\n";

// "SACU", "SANE".
using SamplerRecord = WrittenBackRecord<samplerWriteBackFailure>;
// "TRCU", "TRNE".
using TriggerRecord = WrittenBackRecord<triggerWriteBackFailure>;

// "FGCU": never written back.
class GeneratorRecord : public SettingsRecord {
public:
    using SettingsRecord::SettingsRecord;
};

// The real value of a fixed-point field with `fractionBits` fraction bits.
double fixedToDouble(std::int64_t value, int fractionBits);

} // namespace quellrec::lsf
