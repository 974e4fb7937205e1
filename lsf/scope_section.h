#pragma once

#include "lsf/channel_section.h"
#include "lsf/riff.h"
#include "lsf/settings_record.h"
#include "lsf/trigger_input_section.h"

#include <memory>
#include <string>
#include <vector>

namespace quellrec::lsf {

// The oscilloscope's settings ("INST" list): its own sampler and trigger
// records, its channels sorted by number and its trigger inputs in file order.
// On loading every current record takes over the words of its next record.
class ScopeSection {
public:
    explicit ScopeSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list);
    ScopeSection(ScopeSection&&) noexcept = default;
    ScopeSection& operator=(ScopeSection&&) = delete;
    ~ScopeSection();

    std::vector<ChannelSection>& channels() { return channels_; }
    std::vector<TriggerInputSection>& triggerInputs() { return triggerInputs_; }
    SamplerRecord& samplerCurrent() { return *samplerCurrent_; }
    SamplerRecord& samplerNext() { return *samplerNext_; }
    TriggerRecord& triggerCurrent() { return *triggerCurrent_; }
    TriggerRecord& triggerNext() { return *triggerNext_; }

    // "TIMS": the measurement time text, without a terminating zero.
    void setTime(const std::string& time);
    // Writes the current records: the section's sampler and trigger, then
    // each channel's; the first failure is raised and the rest not written.
    void writeBackCurrent();

    const std::shared_ptr<Lumvex::Core::RIFFChunk>& list() const { return list_; }

private:
    std::shared_ptr<Lumvex::Core::RIFFChunk> list_;
    std::vector<ChannelSection> channels_;
    std::vector<TriggerInputSection> triggerInputs_;
    std::unique_ptr<SamplerRecord> samplerCurrent_;
    std::unique_ptr<SamplerRecord> samplerNext_;
    std::unique_ptr<TriggerRecord> triggerCurrent_;
    std::unique_ptr<TriggerRecord> triggerNext_;
    ChunkWriter time_;
};

} // namespace quellrec::lsf
