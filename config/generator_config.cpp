#include "config/generator_config.h"

#include "config/field_setter.h"
#include "config/field_values.h"
#include "config/trigger_input_config.h"
#include "failure/explanation.h"
#include "instrument/checked_call.h"
#include "instrument/objects.h"
#include "lsf/field_catalog.h"
#include "lsf/generator_section.h"
#include "lsf/sample_types.h"

#include <lumvex/hw.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quellrec::config {

namespace {

// Every output is compared with every section; a generator without outputs
// reads no id from the file.
void configureTriggerOutputs(const Lumvex::Hardware::TriggerOutputs& outputs,
                             const std::vector<lsf::TriggerOutputSection>& sections) {
    if (outputs.items.empty()) {
        return;
    }
    for (const lsf::TriggerOutputSection& section : sections) {
        for (const auto& output : outputs.items) {
            const std::uint32_t id = Lumvex::Hardware::checkedCall(
                lumvex_hw_device_trigger_output_get_id, output->handle, output->index);
            if (static_cast<std::int32_t>(id) != section.id()) {
                continue;
            }
            Lumvex::Hardware::checkedCall(lumvex_hw_device_trigger_output_set_enabled,
                                          output->handle, output->index, section.enabled());
            Lumvex::Hardware::checkedCall(lumvex_hw_device_trigger_output_set_event, output->handle,
                                          output->index, section.event());
        }
    }
}

// Loads the stored waveform when its sample type is the generator's raw
// type; another type is skipped without a message, as is a stored type
// without waveform bytes.
void loadWaveform(std::uint32_t handle, const lsf::GeneratorSection& section) {
    const std::uint16_t typeCode = section.dataFormat().typeCode;
    if (typeCode == 0) {
        return;
    }
    const std::vector<std::uint8_t> waveform = section.data();
    if (waveform.empty()) {
        return;
    }
    const std::uint32_t rawType =
        Lumvex::Hardware::checkedCall(lumvex_hw_generator_get_data_raw_type, handle);
    const lsf::SampleType* type = lsf::findSampleType(typeCode);
    const std::uint32_t storedRawType = type != nullptr ? type->rawType : 0;
    if (rawType != storedRawType) {
        return;
    }
    if (type == nullptr) {
        // A generator reporting raw type 0 meets an unknown code: there is
        // no sample size to count the samples with.
        failure::throwExplained(std::invalid_argument("Invalid argument."),
                                "the waveform's sample type code " + std::to_string(typeCode) +
                                    " (FMT of the AWG list) names no sample type");
    }
    const std::uint64_t sampleCount = waveform.size() / type->bytesPerSample;
    Lumvex::Hardware::checkedCall(lumvex_hw_generator_set_data_raw, handle, waveform.data(),
                                  sampleCount);
}

} // namespace

void configureGenerator(Lumvex::Hardware::Generator& generator, lsf::GeneratorSection& section) {
    using namespace FieldValue;
    const std::uint32_t handle = generator.handle();
    const FieldSetter fields(section.settings(), SettingCheck::Status);
    namespace Field = lsf::GeneratorField;

    fields.applyIfSet(Field::stopFirst, lumvex_hw_generator_stop, handle);
    configureTriggerInputs(generator.triggerInputs, section.triggerInputs(),
                           &lsf::TriggerInputSection::triggerCurrent);
    configureTriggerOutputs(generator.triggerOutputs, section.triggerOutputs());
    fields.apply(Field::outputEnable, asRead, lumvex_hw_generator_set_output_enable, handle);
    fields.apply(Field::signalType, low32, lumvex_hw_generator_set_signal_type, handle);
    loadWaveform(handle, section);
    fields.apply(Field::outputInvert, asRead, lumvex_hw_generator_set_output_invert, handle);
    fields.apply(Field::frequencyMode, low32, lumvex_hw_generator_set_frequency_mode, handle);
    fields.apply(Field::frequency, asRead, lumvex_hw_generator_set_frequency, handle);
    fields.apply(Field::amplitude, asRead, lumvex_hw_generator_set_amplitude, handle);
    fields.apply(Field::offset, asRead, lumvex_hw_generator_set_offset, handle);
    fields.apply(Field::symmetry, asRead, lumvex_hw_generator_set_symmetry, handle);
    fields.apply(Field::phase, asRead, lumvex_hw_generator_set_phase, handle);
    fields.apply(Field::width, asRead, lumvex_hw_generator_set_width, handle);
    fields.apply(Field::leadingEdgeTime, asRead, lumvex_hw_generator_set_leading_edge_time, handle);
    fields.apply(Field::trailingEdgeTime, asRead, lumvex_hw_generator_set_trailing_edge_time,
                 handle);
    fields.apply(Field::mode, bits64, lumvex_hw_generator_set_mode, handle);
    fields.apply(Field::burstCount, bits64, lumvex_hw_generator_set_burst_count, handle);
    fields.apply(Field::burstSampleCount, bits64, lumvex_hw_generator_set_burst_sample_count,
                 handle);
    fields.applyIfSet(Field::startAtTheEnd, lumvex_hw_generator_start, handle);
}

} // namespace quellrec::config
