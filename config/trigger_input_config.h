#pragma once

#include "instrument/objects.h"
#include "lsf/settings_record.h"
#include "lsf/trigger_input_section.h"

#include <vector>

namespace quellrec::config {

// Applies the stored records of the trigger input sections to the device's
// trigger inputs with the same id: fields 2 (enabled) and 9 (kind), each
// followed by the status and clipping checks. Every input is compared with
// every section, so two sections with one id are both applied, in file
// order. `record` picks which of a section's records holds the settings.
void configureTriggerInputs(const Lumvex::Hardware::TriggerInputs& inputs,
                            std::vector<lsf::TriggerInputSection>& sections,
                            lsf::TriggerRecord& (lsf::TriggerInputSection::*record)());

} // namespace quellrec::config
