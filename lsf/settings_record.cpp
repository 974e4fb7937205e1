/*
 * Reads a chunk of 64-bit words into a map of fields and keeps the raw words beside it for writing
 * back. After loading the two go separate ways: at() works on the map, while copyBuffer() replaces
 * the words and writeBack() stores them. A null chunk_ marks a record that was moved away, and
 * both ways of writing back check for it first.
 */
#include "lsf/settings_record.h"

#include <bit>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace quellrec::lsf {

static_assert(std::endian::native == std::endian::little,
              "record words are read and written in host order, which must be little-endian");

namespace {

constexpr std::size_t maskWord = 2;
constexpr std::size_t firstValueWord = 4;
// Mask bits 0 and 1 are not looked at, so a value word is never taken for them.
constexpr int firstField = 2;
constexpr int lastField = 63;

[[noreturn]] void refuseShort(const Lumvex::Core::RIFFChunk& chunk) {
    throw std::runtime_error("settings record " + riffIdText(chunkId(chunk)) + " too short");
}

} // namespace

SettingsRecord::SettingsRecord(std::shared_ptr<Lumvex::Core::RIFFChunk> chunk)
    : chunk_(std::move(chunk)) {
    if (!chunk_) {
        throw std::invalid_argument("settings record without a chunk");
    }
    // Trailing bytes that make no whole word are neither read nor written back.
    const std::size_t words = dataSize(*chunk_) / 8;
    // Three words are enough for a record whose mask names no field; the fourth word is needed
    // once there is a value.
    if (words <= maskWord) {
        refuseShort(*chunk_);
    }
    buffer_.resize(words);
    readData(*chunk_, buffer_.data(), static_cast<std::uint32_t>(words * 8));

    // Values are packed without gaps, so a field's place depends on the lower bits set. A mask of
    // 0x21000 has bits 12 and 17: field 12 is word 4, field 17 is word 5, and a record of fewer
    // than six words is refused.
    const std::uint64_t mask = buffer_[maskWord];
    std::size_t valueWord = firstValueWord;
    for (int field = firstField; field <= lastField; ++field) {
        if ((mask >> field & 1u) == 0) {
            continue;
        }
        if (valueWord >= buffer_.size()) {
            refuseShort(*chunk_);
        }
        fields_.emplace(field, static_cast<std::int64_t>(buffer_[valueWord]));
        ++valueWord;
    }
}

SettingsRecord::SettingsRecord(SettingsRecord&& other) noexcept
    : chunk_(std::move(other.chunk_)), fields_(std::move(other.fields_)),
      buffer_(std::move(other.buffer_)) {
    other.chunk_.reset();
}

SettingsRecord& SettingsRecord::operator=(SettingsRecord&& other) noexcept {
    chunk_ = std::move(other.chunk_);
    fields_ = std::move(other.fields_);
    buffer_ = std::move(other.buffer_);
    other.chunk_.reset();
    return *this;
}

SettingsRecord::~SettingsRecord() = default;

bool SettingsRecord::has(int field) const {
    return fields_.contains(field);
}

const std::int64_t& SettingsRecord::at(int field) const {
    return fields_.at(field);
}

std::int64_t& SettingsRecord::at(int field) {
    return fields_.at(field);
}

bool SettingsRecord::empty() const {
    return fields_.empty();
}

void SettingsRecord::writeBack() const {
    if (!chunk_) {
        throw std::logic_error("settings record was moved away");
    }
    // The size comes from the buffer, so after copyBuffer() the chunk takes on the length of the
    // other record.
    replaceData(*chunk_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size() * 8));
}

void SettingsRecord::copyBuffer(const SettingsRecord& other) {
    buffer_ = other.buffer_;
}

void SettingsRecord::writeBackOnRelease(const char* failureText) noexcept {
    // A moved-from record no longer stands for its chunk.
    if (!chunk_) {
        return;
    }
    // This runs in destructors and is noexcept, so an exception that got out would end the
    // program.
    try {
        writeBack();
    } catch (...) {
        std::cout << failureText << std::flush;
    }
}

double fixedToDouble(std::int64_t value, int fractionBits) {
    // Divides by 2^fractionBits: 3 with 2 fraction bits gives 0.75.
    return std::ldexp(static_cast<double>(value), -fractionBits);
}

} // namespace quellrec::lsf
