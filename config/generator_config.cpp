#include "config/generator_config.h"

#include "config/field_setter.h"
#include "config/field_values.h"
#include "config/trigger_input_config.h"
#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "lsf/generator_section.h"
#include "lsf/sample_types.h"

#include <lumvex/hw.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using Lumvex::Hardware::checkLastStatus;

// Every output is compared with every section; a generator without outputs
// reads no id from the file.
void configureTriggerOutputs(const Lumvex::Hardware::TriggerOutputs& outputs,
                             const std::vector<TriggerOutputSection>& sections) {
    if (outputs.items.empty()) {
        return;
    }
    for (const TriggerOutputSection& section : sections) {
        for (const auto& output : outputs.items) {
            const std::uint32_t id =
                lumvex_hw_device_trigger_output_get_id(output->handle, output->index);
            checkLastStatus();
            if (static_cast<std::int32_t>(id) != section.id()) {
                continue;
            }
            lumvex_hw_device_trigger_output_set_enabled(output->handle, output->index,
                                                        section.enabled());
            checkLastStatus();
            lumvex_hw_device_trigger_output_set_event(output->handle, output->index,
                                                      section.event());
            checkLastStatus();
        }
    }
}

// Loads the stored waveform when its sample type is the generator's raw
// type; another type is skipped without a message, as is a stored type
// without waveform bytes.
void loadWaveform(std::uint32_t handle, const GeneratorSection& section) {
    const std::uint16_t typeCode = section.dataFormat().typeCode;
    if (typeCode == 0) {
        return;
    }
    const std::vector<std::uint8_t> waveform = section.data();
    if (waveform.empty()) {
        return;
    }
    const std::uint32_t rawType = lumvex_hw_generator_get_data_raw_type(handle);
    checkLastStatus();
    const SampleType* type = findGeneratorSampleType(typeCode & 0xDFFF);
    const std::uint32_t storedRawType = type != nullptr ? type->rawType : 0;
    if (rawType != storedRawType) {
        return;
    }
    if (type == nullptr) {
        // A generator reporting raw type 0 meets an unknown code: there is
        // no sample size to count the samples with.
        throw std::invalid_argument("Invalid argument.");
    }
    const std::uint64_t sampleCount = waveform.size() / type->bytesPerSample;
    lumvex_hw_generator_set_data_raw(handle, waveform.data(), sampleCount);
    checkLastStatus();
}

} // namespace

void configureGenerator(Lumvex::Hardware::Generator& generator, GeneratorSection& section) {
    using namespace FieldValue;
    const std::uint32_t handle = generator.handle();
    const FieldSetter fields(section.settings(), SettingCheck::Status);

    fields.applyIfSet(4, lumvex_hw_generator_stop, handle);
    configureTriggerInputs(generator.triggerInputs, section.triggerInputs(),
                           &TriggerInputSection::triggerCurrent);
    configureTriggerOutputs(generator.triggerOutputs, section.triggerOutputs());
    fields.apply(2, flag, lumvex_hw_generator_set_output_enable, handle);
    fields.apply(8, low32, lumvex_hw_generator_set_signal_type, handle);
    loadWaveform(handle, section);
    fields.apply(25, flag, lumvex_hw_generator_set_output_invert, handle);
    fields.apply(5, low32, lumvex_hw_generator_set_frequency_mode, handle);
    fields.apply(10, fixed<24>, lumvex_hw_generator_set_frequency, handle);
    fields.apply(12, fixed<32>, lumvex_hw_generator_set_amplitude, handle);
    fields.apply(14, fixed<32>, lumvex_hw_generator_set_offset, handle);
    fields.apply(17, fixed<52>, lumvex_hw_generator_set_symmetry, handle);
    fields.apply(23, fixed<52>, lumvex_hw_generator_set_phase, handle);
    fields.apply(27, fixed<52>, lumvex_hw_generator_set_width, handle);
    fields.apply(30, fixed<52>, lumvex_hw_generator_set_leading_edge_time, handle);
    fields.apply(31, fixed<52>, lumvex_hw_generator_set_trailing_edge_time, handle);
    fields.apply(24, bits64, lumvex_hw_generator_set_mode, handle);
    fields.apply(6, bits64, lumvex_hw_generator_set_burst_count, handle);
    fields.apply(28, bits64, lumvex_hw_generator_set_burst_sample_count, handle);
    fields.applyIfSet(3, lumvex_hw_generator_start, handle);
}
