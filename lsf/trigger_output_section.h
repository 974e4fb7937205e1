#pragma once

#include "lsf/riff.h"

#include <cstdint>
#include <memory>

namespace quellrec::lsf {

// A generator trigger output ("TOUT" list): its id and its "TOSE" settings.
class TriggerOutputSection {
public:
    explicit TriggerOutputSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list);

    // "TOID", read from the file on every call.
    std::int32_t id() const;
    bool enabled() const { return enabled_ != 0; }
    std::uint64_t event() const { return event_; }

private:
    std::shared_ptr<Lumvex::Core::RIFFChunk> list_;
    std::uint32_t enabled_ = 0;
    std::uint32_t event_ = 0;
};

} // namespace quellrec::lsf
