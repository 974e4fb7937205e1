#include "lsf/generator_section.h"

#include "lsf/release_in_order.h"
#include "lsf/settings_chunks.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quellrec::lsf {

namespace {

// Looked up as the generator's sweep settings are; nothing is kept, but a
// number out of range for its type fails the load.
void checkSweepSettings(IniSettings& ini) {
    const std::string section = "[TGeneratorExtensionSweep]";
    std::string mode;
    std::int64_t frequency1 = 0;
    double real = 0;
    ini.getString(section, "SweepMode", mode);
    ini.getInt(section, "SweepFrequency1", frequency1);
    ini.getDouble(section, "SweepFrequency2", real);
    ini.getDouble(section, "SweepFrequencyStart", real);
    ini.getDouble(section, "SweepDuration", real);
}

} // namespace

GeneratorSection::GeneratorSection(std::shared_ptr<Lumvex::Core::RIFFChunk> list)
    : list_(std::move(list)) {
    settings_ = std::make_unique<GeneratorRecord>(
        requireChild(*list_, SettingsChunk::generatorSettings, ""));

    for (auto input = findList(*list_, ListGroup::triggerInput); input;
         input = findNextList(*input, ListGroup::triggerInput)) {
        triggerInputs_.emplace_back(input);
    }
    for (auto output = findList(*list_, ListGroup::triggerOutput); output;
         output = findNextList(*output, ListGroup::triggerOutput)) {
        triggerOutputs_.emplace_back(output);
    }

    iniSettings_ =
        std::make_unique<IniSettings>(requireChild(*list_, SettingsChunk::textSettings, ""));
    checkSweepSettings(*iniSettings_);

    if (auto data = findChild(*list_, SettingsChunk::waveformData)) {
        data_ = std::make_unique<std::vector<std::uint8_t>>(readAllData(*data));
    }
    if (auto format = findChild(*list_, SettingsChunk::waveformFormat)) {
        // A longer chunk gives its first 36 bytes; a shorter one changes only
        // as many bytes as it holds.
        std::uint8_t bytes[sizeof(GeneratorDataFormat)];
        const auto count = std::min<std::uint32_t>(dataSize(*format), sizeof(GeneratorDataFormat));
        readData(*format, bytes, count);
        std::memcpy(&dataFormat_, bytes, count);
    }
}

GeneratorSection::~GeneratorSection() {
    data_.reset();
    iniSettings_.reset();
    triggerOutputs_.clear();
    releaseInOrder(triggerInputs_);
}

std::vector<std::uint8_t> GeneratorSection::data() const {
    return data_ ? *data_ : std::vector<std::uint8_t>{};
}

} // namespace quellrec::lsf
