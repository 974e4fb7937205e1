/*
 * Opens both trigger records of a list on construction, while the id is fetched from the list at
 * each call.
 */
#include "lsf/trigger_input_section.h"

#include "lsf/settings_chunks.h"

namespace quellrec::lsf {

TriggerInputSection::TriggerInputSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list)
    : list_(std::move(list)) {
    // Uses list_, since the parameter has been moved from and is null.
    triggerCurrent_ =
        std::make_unique<TriggerRecord>(requireChild(*list_, SettingsChunk::triggerCurrent, ""));
    triggerNext_ =
        std::make_unique<TriggerRecord>(requireChild(*list_, SettingsChunk::triggerNext, ""));
}

std::int32_t TriggerInputSection::id() const {
    std::int32_t id = 0;
    readExactChild(*list_, SettingsChunk::triggerInputId, &id, sizeof id);
    return id;
}

} // namespace quellrec::lsf
