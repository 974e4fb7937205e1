#include "lsf/channel_section.h"

#include "failure/explanation.h"
#include "lsf/field_catalog.h"
#include "lsf/sample_types.h"
#include "lsf/settings_chunks.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace quellrec::lsf {

namespace {

template <class Chunk, class T>
void writeValue(ChunkWriter& writer, const Lumvex::Core::RIFFChunk& parent, const Chunk& chunk,
                const T& value) {
    static_assert(Chunk::template holds<T>, "the chunk's table row allows no such value");
    writer.write(parent, chunk.id, &value, sizeof value);
}

// A field the stored measurement cannot do without. Its absence fails as the record's lookup
// does ("map::at"), explained by the channel, the record and the setting, so the user knows
// what to mend in the settings file.
template <class Field>
auto requiredField(const SettingsRecord& record, const Field& field, const char* recordName,
                   const char* setting, std::uint32_t channel) {
    const auto value = fieldValue(record, field);
    if (!value) {
        failure::throwExplained(std::out_of_range("map::at"),
                                "channel " + std::to_string(channel) +
                                    ": the settings file holds no " + setting + " (field " +
                                    std::to_string(field.info.number) + " of the channel's " +
                                    recordName + " record)");
    }
    return *value;
}

} // namespace

ChannelSection::ChannelSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list)
    : list_(std::move(list)) {
    readExactChild(*list_, channelNumberChunk.id, &number_, sizeof number_);
    samplerCurrent_ =
        std::make_unique<SamplerRecord>(requireChild(*list_, SettingsChunk::samplerCurrent, ""));
    samplerNext_ =
        std::make_unique<SamplerRecord>(requireChild(*list_, SettingsChunk::samplerNext, ""));
    triggerCurrent_ =
        std::make_unique<TriggerRecord>(requireChild(*list_, SettingsChunk::triggerCurrent, ""));
    triggerNext_ =
        std::make_unique<TriggerRecord>(requireChild(*list_, SettingsChunk::triggerNext, ""));
    samplerCurrent_->copyBuffer(*samplerNext_);
    triggerCurrent_->copyBuffer(*triggerNext_);
}

TriggerRecord ChannelSection::loadTriggerNext() {
    return TriggerRecord(requireChild(*list_, SettingsChunk::triggerNext, ""));
}

void ChannelSection::setTime(const std::string& time) {
    measurement_.write(*list_, MeasurementChunk::time.id, time.data(), chunkByteCount(time.size()));
}

void ChannelSection::setSampleRate(double rate) {
    writeValue(measurement_, *list_, MeasurementChunk::sampleRate, rate);
}

void ChannelSection::setResolution(std::uint64_t bits) {
    writeValue(measurement_, *list_, MeasurementChunk::resolution, bits);
}

void ChannelSection::setSampleCount(std::uint64_t count) {
    writeValue(measurement_, *list_, MeasurementChunk::sampleCount, count);
}

void ChannelSection::storeSamples(std::span<const std::byte> samples, std::uint32_t rawType,
                                  double valueMin, double valueMax, std::int64_t rawMin,
                                  std::int64_t rawZero, std::int64_t rawMax, SampleBytes handover) {
    const SampleType* type = findMeasurementSampleType(rawType);
    if (type == nullptr) {
        failure::throwExplained(std::runtime_error("Unsupported data type"),
                                "channel " + std::to_string(number_) + ": raw data type " +
                                    std::to_string(rawType) +
                                    " is none the measurement file can hold");
    }
    // Samples beyond a chunk's 32-bit size would store a wrapped count and cut
    // data; checked before the first write, so such a measurement leaves the
    // section as it was. (A missing field or a failed write later on still
    // leaves the chunks before it written.)
    const std::uint32_t byteCount = chunkByteCount(samples.size());
    const std::uint64_t sampleCount = byteCount / type->bytesPerSample;

    writeValue(measurement_, *list_, MeasurementChunk::dataType, dataTypeMark);
    const MeasurementFormat format{1, measurementTypeCode(*type), {}, rawMin, rawZero, rawMax};
    writeValue(measurement_, *list_, MeasurementChunk::format, format);
    writeValue(measurement_, *list_, MeasurementChunk::bounds,
               MeasurementBounds{valueMin, valueMax});

    const double ratio = requiredField(*triggerNext_, ChannelTriggerField::preSampleRatio, "TRNE",
                                       "pre-sample ratio", number_);
    // 64-bit rounding: the ratio is at most 2^11 and the samples fewer than
    // 2^32, so the product always fits, where a 32-bit count could wrap.
    const std::int64_t preSamples = std::llround(
        ratio * (static_cast<double>(byteCount) / static_cast<double>(type->bytesPerSample)));
    writeValue(measurement_, *list_, MeasurementChunk::preTriggerSamples, preSamples);

    writeValue(measurement_, *list_, MeasurementChunk::sampleRate,
               requiredField(*samplerNext_, ChannelSamplerField::sampleRate, "SANE", "sample rate",
                             number_));
    // The resolution's bits are in the lowest byte.
    const auto resolution =
        static_cast<std::uint32_t>(requiredField(*samplerNext_, ChannelSamplerField::resolution,
                                                 "SANE", "resolution", number_) &
                                   0xff);
    writeValue(measurement_, *list_, MeasurementChunk::resolution, resolution);
    writeValue(measurement_, *list_, MeasurementChunk::sampleCount, sampleCount);
    measurement_.write(*list_, MeasurementChunk::data.id, samples.data(), byteCount,
                       handover == SampleBytes::lentUntilFlush ? lend_ : nullptr);

    if (mayHaveTime_) {
        if (auto time = findChild(*list_, SettingsChunk::staleTime)) {
            removeChunk(*time);
        } else {
            mayHaveTime_ = false;
        }
    }
}

void ChannelSection::storeSamples(const std::vector<std::uint8_t>& samples, std::uint32_t rawType,
                                  double valueMin, double valueMax, std::int64_t rawMin,
                                  std::int64_t rawZero, std::int64_t rawMax) {
    storeSamples(std::as_bytes(std::span(samples)), rawType, valueMin, valueMax, rawMin, rawZero,
                 rawMax);
}

} // namespace quellrec::lsf
