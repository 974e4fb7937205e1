#pragma once

#include "lsf/measurement_chunks.h"
#include "lsf/riff.h"
#include "lsf/settings_chunks.h"
#include "lsf/settings_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quellrec::lsf {

// How storeSamples hands the samples to the core library: copied, or lent until the next flush
// (where the library can take them so: lent_data.h). A caller lends only bytes it keeps valid
// and unchanged until a flush that succeeds, as the measurement cycle does with its buffers.
enum class SampleBytes { copied, lentUntilFlush };

// One oscilloscope channel ("SRC " list): its number, its records, and the
// chunks a measurement writes into it (lsf/measurement_chunks.h).
class ChannelSection {
public:
    explicit ChannelSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list);
    ChannelSection(ChannelSection&&) noexcept = default;
    ChannelSection& operator=(ChannelSection&&) noexcept = default;

    std::uint32_t number() const { return number_; }
    SamplerRecord& samplerCurrent() { return *samplerCurrent_; }
    SamplerRecord& samplerNext() { return *samplerNext_; }
    TriggerRecord& triggerCurrent() { return *triggerCurrent_; }
    TriggerRecord& triggerNext() { return *triggerNext_; }
    // A fresh record of the "TRNE" chunk, written back when the caller drops it.
    TriggerRecord loadTriggerNext();

    void setTime(const std::string& time);
    void setSampleRate(double rate);
    void setResolution(std::uint64_t bits);
    void setSampleCount(std::uint64_t count);
    // Stores one measurement of the channel: format, bounds, pre-trigger
    // count, rate, resolution, count and the samples as delivered.
    void storeSamples(std::span<const std::byte> samples, std::uint32_t rawType, double valueMin,
                      double valueMax, std::int64_t rawMin, std::int64_t rawZero,
                      std::int64_t rawMax, SampleBytes handover = SampleBytes::copied);
    // The same for sample bytes held as std::uint8_t.
    void storeSamples(const std::vector<std::uint8_t>& samples, std::uint32_t rawType,
                      double valueMin, double valueMax, std::int64_t rawMin, std::int64_t rawZero,
                      std::int64_t rawMax);

    const std::shared_ptr<Lumvex::Core::RIFFChunk>& list() const { return list_; }

    // The core library's function that takes lent samples, found when the section is made;
    // null copies them always, as with a core library that has none. Tests take both ways.
    void setLentDataFunction(LentDataFunction function) { lend_ = function; }

private:
    // Destroyed in reverse: trigger next, trigger current, sampler next,
    // sampler current, each writing itself back.
    std::shared_ptr<Lumvex::Core::RIFFChunk> list_;
    std::uint32_t number_ = 0;
    std::unique_ptr<SamplerRecord> samplerCurrent_;
    std::unique_ptr<SamplerRecord> samplerNext_;
    std::unique_ptr<TriggerRecord> triggerCurrent_;
    std::unique_ptr<TriggerRecord> triggerNext_;
    ChunkWriter measurement_;
    LentDataFunction lend_ = findLentDataFunction();
    // Only this section removes "TIME" chunks, and nothing adds one to the
    // list, so once none is found none is looked for again.
    bool mayHaveTime_ = true;
};

} // namespace quellrec::lsf
