#include "lsf/trigger_input_section.h"

namespace quellrec::lsf {

TriggerInputSection::TriggerInputSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list)
    : list_(std::move(list)) {
    triggerCurrent_ = std::make_unique<TriggerRecord>(requireChild(*list_, riffId("TRCU"), ""));
    triggerNext_ = std::make_unique<TriggerRecord>(requireChild(*list_, riffId("TRNE"), ""));
}

std::int32_t TriggerInputSection::id() const {
    std::int32_t id = 0;
    readExactChild(*list_, riffId("TIID"), &id, sizeof id);
    return id;
}

} // namespace quellrec::lsf
