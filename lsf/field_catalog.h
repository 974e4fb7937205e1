#pragma once

#include "lsf/settings_record.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quellrec::lsf {

// Every settings-record field that the logger reads: the record it belongs
// to, its number (bit of the record's field mask), its name, its unit and
// how the stored 64-bit value is to be read. Configuration, measurement
// storing and the lsf tool all name their fields from here.

enum class RecordKind {
    ScopeSampler,   // "SACU"/"SANE" of the oscilloscope's "INST" list
    ScopeTrigger,   // "TRCU"/"TRNE" of the oscilloscope's "INST" list
    ChannelSampler, // "SACU"/"SANE" of a channel's "SRC " list
    ChannelTrigger, // "TRCU"/"TRNE" of a channel's "SRC " list
    TriggerInput,   // "TRCU"/"TRNE" of a trigger input's "TINP" list
    Generator,      // "FGCU" of the generator's "AWG " list
};

enum class FieldType {
    Flag,    // true when not 0
    Integer, // a count or a code, stored as it is
    Fixed,   // a real with `fractionBits` fraction bits
};

struct FieldInfo {
    int number;
    std::string_view name;
    FieldType type;
    int fractionBits;     // Fixed only
    std::int64_t minimum; // Integer only: the stored values that fit the field
    std::int64_t maximum;
    std::string_view unit; // may be empty
};

// Field numbers a record can hold (bits of its field mask).
inline constexpr int firstFieldNumber = 2;
inline constexpr int lastFieldNumber = 63;

// A field by its kind, so that reading it gives the value of that kind.
struct FlagField {
    FieldInfo info;
    bool read(std::int64_t stored) const { return stored != 0; }
};
struct IntegerField {
    FieldInfo info;
    std::int64_t read(std::int64_t stored) const { return stored; }
};
struct FixedField {
    FieldInfo info;
    double read(std::int64_t stored) const { return fixedToDouble(stored, info.fractionBits); }
};

// The field's value when the record holds it.
template <class Field>
auto fieldValue(const SettingsRecord& record, const Field& field)
    -> std::optional<decltype(field.read(0))> {
    if (!record.has(field.info.number)) {
        return std::nullopt;
    }
    return field.read(record.at(field.info.number));
}

namespace FieldCatalogDetail {
inline constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t uint32Max = std::numeric_limits<std::uint32_t>::max();

constexpr FlagField flag(int number, std::string_view name) {
    return {{number, name, FieldType::Flag, 0, 0, 1, ""}};
}
constexpr FixedField fixed(int number, std::string_view name, int bits, std::string_view unit) {
    return {{number, name, FieldType::Fixed, bits, 0, 0, unit}};
}
// The logger passes only the low 32 bits of these codes to the instrument.
constexpr IntegerField code32(int number, std::string_view name) {
    return {{number, name, FieldType::Integer, 0, 0, uint32Max, ""}};
}
constexpr IntegerField integer(int number, std::string_view name, std::int64_t minimum,
                               std::int64_t maximum, std::string_view unit = "") {
    return {{number, name, FieldType::Integer, 0, minimum, maximum, unit}};
}
} // namespace FieldCatalogDetail

// The oscilloscope's timebase and acquisition settings.
namespace ScopeSamplerField {
using namespace FieldCatalogDetail;
inline constexpr IntegerField measureMode = code32(5, "measure_mode");
inline constexpr FixedField sampleRate = fixed(12, "sample_rate", 24, "Hz");
inline constexpr IntegerField recordLength = integer(15, "record_length", 0, int64Max, "samples");
inline constexpr IntegerField resolution = integer(17, "resolution", 0, 255, "bits");
inline constexpr IntegerField clockSource = code32(20, "clock_source");
inline constexpr IntegerField autoResolutionMode = code32(22, "auto_resolution_mode");
inline constexpr IntegerField clockOutput = code32(23, "clock_output");
inline constexpr FixedField clockSourceFrequency = fixed(26, "clock_source_frequency", 24, "Hz");
inline constexpr FixedField clockOutputFrequency = fixed(27, "clock_output_frequency", 24, "Hz");
} // namespace ScopeSamplerField

namespace ScopeTriggerField {
using namespace FieldCatalogDetail;
inline constexpr FixedField preSampleRatio = fixed(3, "pre_sample_ratio", 52, "");
inline constexpr FixedField timeOut = fixed(5, "trigger_time_out", 32, "s");
inline constexpr FlagField preSamplesValid = flag(14, "pre_samples_valid");
inline constexpr FixedField delay = fixed(17, "trigger_delay", 40, "s");
} // namespace ScopeTriggerField

// A channel's input settings; sample rate and resolution are what the
// measurement of the channel is stored with.
namespace ChannelSamplerField {
using namespace FieldCatalogDetail;
inline constexpr FlagField enabled = flag(6, "channel_enabled");
inline constexpr IntegerField coupling = code32(7, "coupling");
inline constexpr FixedField range = fixed(8, "range", 32, "V");
inline constexpr FlagField autoRanging = flag(11, "auto_ranging");
inline constexpr FixedField sampleRate = fixed(12, "sample_rate", 24, "Hz");
inline constexpr IntegerField resolution = integer(17, "resolution", 0, 255, "bits");
inline constexpr FixedField bandwidth = fixed(28, "bandwidth", 24, "Hz");
inline constexpr FlagField safeGroundEnabled = flag(29, "safe_ground_enabled");
inline constexpr FixedField safeGroundThreshold = fixed(30, "safe_ground_threshold", 52, "");
} // namespace ChannelSamplerField

// A channel's trigger; the pre-sample ratio places the trigger point in the
// stored samples.
namespace ChannelTriggerField {
using namespace FieldCatalogDetail;
inline constexpr FlagField enabled = flag(2, "trigger_enabled");
inline constexpr FixedField preSampleRatio = fixed(3, "pre_sample_ratio", 52, "");
inline constexpr IntegerField kind = integer(9, "trigger_kind", 0, int64Max);
inline constexpr FixedField firstLevel = fixed(11, "first_level", 52, "");
inline constexpr FixedField firstHysteresis = fixed(12, "first_hysteresis", 52, "");
inline constexpr FixedField firstTime = fixed(16, "first_time", 40, "s");
inline constexpr FixedField secondLevel = fixed(19, "second_level", 52, "");
inline constexpr FixedField secondHysteresis = fixed(20, "second_hysteresis", 52, "");
inline constexpr IntegerField condition = code32(21, "condition");
inline constexpr FixedField secondTime = fixed(23, "second_time", 40, "s");
inline constexpr IntegerField levelMode = code32(24, "level_mode");
} // namespace ChannelTriggerField

namespace TriggerInputField {
using namespace FieldCatalogDetail;
inline constexpr FlagField enabled = flag(2, "enabled");
inline constexpr IntegerField kind = integer(9, "kind", 0, int64Max);
} // namespace TriggerInputField

namespace GeneratorField {
using namespace FieldCatalogDetail;
inline constexpr FlagField outputEnable = flag(2, "output_enable");
inline constexpr FlagField startAtTheEnd = flag(3, "start_at_the_end");
inline constexpr FlagField stopFirst = flag(4, "stop_first");
inline constexpr IntegerField frequencyMode = code32(5, "frequency_mode");
inline constexpr IntegerField burstCount = integer(6, "burst_count", 0, int64Max);
inline constexpr IntegerField signalType = code32(8, "signal_type");
inline constexpr FixedField frequency = fixed(10, "frequency", 24, "Hz");
inline constexpr FixedField amplitude = fixed(12, "amplitude", 32, "V");
inline constexpr FixedField offset = fixed(14, "offset", 32, "V");
inline constexpr FixedField symmetry = fixed(17, "symmetry", 52, "");
inline constexpr FixedField phase = fixed(23, "phase", 52, "");
inline constexpr IntegerField mode = integer(24, "mode", int64Min, int64Max);
inline constexpr FlagField outputInvert = flag(25, "output_invert");
inline constexpr FixedField width = fixed(27, "width", 52, "");
inline constexpr IntegerField burstSampleCount = integer(28, "burst_sample_count", 0, int64Max);
inline constexpr FixedField leadingEdgeTime = fixed(30, "leading_edge_time", 52, "s");
inline constexpr FixedField trailingEdgeTime = fixed(31, "trailing_edge_time", 52, "s");
} // namespace GeneratorField

// The fields of one kind of record, in ascending number.
std::span<const FieldInfo> fieldsOf(RecordKind kind);
const FieldInfo* findField(RecordKind kind, int number);
// Accepts the name in any case, with blanks or hyphens for the underscores.
const FieldInfo* findField(RecordKind kind, std::string_view name);
std::string normaliseFieldName(std::string_view name);
std::string_view recordKindName(RecordKind kind);

} // namespace quellrec::lsf
