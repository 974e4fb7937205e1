#include "lsf/trigger_output_section.h"

#include "lsf/settings_chunks.h"

#include <array>

namespace quellrec::lsf {

TriggerOutputSection::TriggerOutputSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list)
    : list_(std::move(list)) {
    // Only checked here ("TOID" present with 4 bytes); id() reads it afresh.
    id();
    std::array<std::uint32_t, 2> settings{};
    readExactChild(*list_, SettingsChunk::triggerOutputSettings, settings.data(), sizeof settings);
    enabled_ = settings[0];
    event_ = settings[1];
}

std::int32_t TriggerOutputSection::id() const {
    std::int32_t id = 0;
    readExactChild(*list_, SettingsChunk::triggerOutputId, &id, sizeof id);
    return id;
}

} // namespace quellrec::lsf
