#pragma once

#include "lsf/riff.h"
#include "lsf/settings_record.h"

#include <cstdint>
#include <memory>

namespace quellrec::lsf {

// A trigger input ("TINP" list): its current and next trigger records; the
// current one keeps its own words.
class TriggerInputSection {
public:
    explicit TriggerInputSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list);
    TriggerInputSection(TriggerInputSection&&) noexcept = default;
    TriggerInputSection& operator=(TriggerInputSection&&) noexcept = default;

    // "TIID", read from the file on every call.
    std::int32_t id() const;
    TriggerRecord& triggerCurrent() { return *triggerCurrent_; }
    TriggerRecord& triggerNext() { return *triggerNext_; }

private:
    // Destroyed in reverse: next, then current, each writing itself back.
    std::shared_ptr<Lumvex::Core::RIFFChunk> list_;
    std::unique_ptr<TriggerRecord> triggerCurrent_;
    std::unique_ptr<TriggerRecord> triggerNext_;
};

} // namespace quellrec::lsf
