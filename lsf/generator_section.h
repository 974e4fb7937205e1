#pragma once

#include "lsf/ini_settings.h"
#include "lsf/riff.h"
#include "lsf/settings_record.h"
#include "lsf/trigger_input_section.h"
#include "lsf/trigger_output_section.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quellrec::lsf {

// The waveform's data format, the 36 bytes of the generator's "FMT ".
struct GeneratorDataFormat {
    std::uint32_t unused = 1;
    // Sample type code (bit 0x2000 aside, see findSampleType); 0: no waveform.
    std::uint16_t typeCode = 0;
    std::uint8_t rest[30] = {};
};
static_assert(sizeof(GeneratorDataFormat) == 36);

// The generator's settings ("AWG " list): its record, trigger inputs and
// outputs, key=value text, and optionally a waveform with its format.
class GeneratorSection {
public:
    explicit GeneratorSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list);
    GeneratorSection(GeneratorSection&&) noexcept = default;
    GeneratorSection& operator=(GeneratorSection&&) = delete;
    ~GeneratorSection();

    GeneratorRecord& settings() { return *settings_; }
    std::vector<TriggerInputSection>& triggerInputs() { return triggerInputs_; }
    std::vector<TriggerOutputSection>& triggerOutputs() { return triggerOutputs_; }
    IniSettings& iniSettings() { return *iniSettings_; }
    GeneratorDataFormat dataFormat() const { return dataFormat_; }
    // The waveform bytes; empty when the section has no "DATA".
    std::vector<std::uint8_t> data() const;

    const std::shared_ptr<Lumvex::Core::RIFFChunk>& list() const { return list_; }

private:
    // Destroyed in reverse: waveform, text, outputs, inputs (written back),
    // record (not written back), list.
    std::shared_ptr<Lumvex::Core::RIFFChunk> list_;
    std::unique_ptr<GeneratorRecord> settings_;
    std::vector<TriggerInputSection> triggerInputs_;
    std::vector<TriggerOutputSection> triggerOutputs_;
    std::unique_ptr<IniSettings> iniSettings_;
    GeneratorDataFormat dataFormat_;
    std::unique_ptr<std::vector<std::uint8_t>> data_;
};

} // namespace quellrec::lsf
