/*
 * Matches the trigger input sections of a file with the inputs of a device by id, and writes the
 * enabled and kind fields of each match to the device through a field setter.
 */
#include "config/trigger_input_config.h"

#include "config/field_setter.h"
#include "config/field_values.h"
#include "instrument/checked_call.h"
#include "lsf/field_catalog.h"

#include <lumvex/hw.h>

#include <cstdint>

namespace quellrec::config {

void configureTriggerInputs(const Lumvex::Hardware::TriggerInputs& inputs,
                            std::vector<lsf::TriggerInputSection>& sections,
                            lsf::TriggerRecord& (lsf::TriggerInputSection::*record)()) {
    using namespace FieldValue;
    for (lsf::TriggerInputSection& section : sections) {
        for (const auto& input : inputs.items) {
            // The id is read again for each pair, so two sections and three inputs make six reads.
            const std::uint32_t id = Lumvex::Hardware::checkedCall(
                lumvex_hw_device_trigger_input_get_id, input->handle, input->index);
            // The file keeps the id as a signed word of the same 32 bits.
            if (static_cast<std::int32_t>(id) != section.id()) {
                continue;
            }
            // The member pointer is called on the matching section, so one loop serves whichever
            // record the caller picks.
            const FieldSetter fields((section.*record)(), SettingCheck::StatusClipped);
            fields.apply(lsf::TriggerInputField::enabled, asRead,
                         lumvex_hw_device_trigger_input_set_enabled, input->handle, input->index);
            fields.apply(lsf::TriggerInputField::kind, bits64,
                         lumvex_hw_device_trigger_input_set_kind, input->handle, input->index);
        }
    }
}

} // namespace quellrec::config
