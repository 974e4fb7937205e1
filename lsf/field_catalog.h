#pragma once

#include "lsf/settings_record.h"

#include <array>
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
    std::string_view note; // for people: what the values mean; may be empty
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

constexpr FlagField flag(int number, std::string_view name, std::string_view note = "") {
    return {{number, name, FieldType::Flag, 0, 0, 1, "", note}};
}
constexpr FixedField fixed(int number, std::string_view name, int bits, std::string_view unit,
                           std::string_view note = "") {
    return {{number, name, FieldType::Fixed, bits, 0, 0, unit, note}};
}
// The logger passes only the low 32 bits of these codes to the instrument.
constexpr IntegerField code32(int number, std::string_view name, std::string_view note = "") {
    return {{number, name, FieldType::Integer, 0, 0, uint32Max, "", note}};
}
constexpr IntegerField integer(int number, std::string_view name, std::int64_t minimum,
                               std::int64_t maximum, std::string_view unit = "",
                               std::string_view note = "") {
    return {{number, name, FieldType::Integer, 0, minimum, maximum, unit, note}};
}
} // namespace FieldCatalogDetail

// Each kind of record is one list of its fields, X(constant, definition), in
// ascending number. Both the named constants (ScopeSamplerField::sampleRate)
// and the table of the kind (fieldsOf) are made from it, so a field cannot
// have a constant without a row.

// The oscilloscope's timebase and acquisition settings.
#define QUELLREC_SCOPE_SAMPLER_FIELDS(X)                                                           \
    X(measureMode, code32(5, "measure_mode", "1 stream, 2 block"))                                 \
    X(sampleRate, fixed(12, "sample_rate", 24, "Hz"))                                              \
    X(recordLength, integer(15, "record_length", 0, int64Max, "samples"))                          \
    X(resolution, integer(17, "resolution", 0, 255, "bits"))                                       \
    X(clockSource, code32(20, "clock_source"))                                                     \
    X(autoResolutionMode, code32(22, "auto_resolution_mode"))                                      \
    X(clockOutput, code32(23, "clock_output"))                                                     \
    X(clockSourceFrequency, fixed(26, "clock_source_frequency", 24, "Hz"))                         \
    X(clockOutputFrequency, fixed(27, "clock_output_frequency", 24, "Hz"))

#define QUELLREC_SCOPE_TRIGGER_FIELDS(X)                                                           \
    X(preSampleRatio, fixed(3, "pre_sample_ratio", 52, ""))                                        \
    X(timeOut, fixed(5, "trigger_time_out", 32, "s"))                                              \
    X(preSamplesValid, flag(14, "pre_samples_valid"))                                              \
    X(delay, fixed(17, "trigger_delay", 40, "s"))

// A channel's input settings; sample rate and resolution are what the
// measurement of the channel is stored with.
#define QUELLREC_CHANNEL_SAMPLER_FIELDS(X)                                                         \
    X(enabled, flag(6, "channel_enabled"))                                                         \
    X(coupling, code32(7, "coupling", "1, 2, 4, 8, 16"))                                           \
    X(range, fixed(8, "range", 32, "V"))                                                           \
    X(autoRanging, flag(11, "auto_ranging"))                                                       \
    X(sampleRate, fixed(12, "sample_rate", 24, "Hz", "stored with the measurement"))               \
    X(resolution, integer(17, "resolution", 0, 255, "bits", "stored with the measurement"))        \
    X(bandwidth, fixed(28, "bandwidth", 24, "Hz"))                                                 \
    X(safeGroundEnabled, flag(29, "safe_ground_enabled"))                                          \
    X(safeGroundThreshold, fixed(30, "safe_ground_threshold", 52, ""))

// A channel's trigger; the pre-sample ratio places the trigger point in the
// stored samples.
#define QUELLREC_CHANNEL_TRIGGER_FIELDS(X)                                                         \
    X(enabled, flag(2, "trigger_enabled"))                                                         \
    X(preSampleRatio,                                                                              \
      fixed(3, "pre_sample_ratio", 52, "", "places the trigger point in the stored samples"))      \
    X(kind, integer(9, "trigger_kind", 0, int64Max))                                               \
    X(firstLevel, fixed(11, "first_level", 52, ""))                                                \
    X(firstHysteresis, fixed(12, "first_hysteresis", 52, ""))                                      \
    X(firstTime, fixed(16, "first_time", 40, "s"))                                                 \
    X(secondLevel, fixed(19, "second_level", 52, ""))                                              \
    X(secondHysteresis, fixed(20, "second_hysteresis", 52, ""))                                    \
    X(condition, code32(21, "condition", "1, 2, 4, 8, 16"))                                        \
    X(secondTime, fixed(23, "second_time", 40, "s"))                                               \
    X(levelMode, code32(24, "level_mode", "1, 2"))

#define QUELLREC_TRIGGER_INPUT_FIELDS(X)                                                           \
    X(enabled, flag(2, "enabled"))                                                                 \
    X(kind, integer(9, "kind", 0, int64Max))

#define QUELLREC_GENERATOR_FIELDS(X)                                                               \
    X(outputEnable, flag(2, "output_enable"))                                                      \
    X(startAtTheEnd, flag(3, "start_at_the_end", "start the generator last"))                      \
    X(stopFirst, flag(4, "stop_first"))                                                            \
    X(frequencyMode, code32(5, "frequency_mode"))                                                  \
    X(burstCount, integer(6, "burst_count", 0, int64Max))                                          \
    X(signalType, code32(8, "signal_type"))                                                        \
    X(frequency, fixed(10, "frequency", 24, "Hz"))                                                 \
    X(amplitude, fixed(12, "amplitude", 32, "V"))                                                  \
    X(offset, fixed(14, "offset", 32, "V"))                                                        \
    X(symmetry, fixed(17, "symmetry", 52, ""))                                                     \
    X(phase, fixed(23, "phase", 52, ""))                                                           \
    X(mode, integer(24, "mode", int64Min, int64Max))                                               \
    X(outputInvert, flag(25, "output_invert"))                                                     \
    X(width, fixed(27, "width", 52, ""))                                                           \
    X(burstSampleCount, integer(28, "burst_sample_count", 0, int64Max))                            \
    X(leadingEdgeTime, fixed(30, "leading_edge_time", 52, "s"))                                    \
    X(trailingEdgeTime, fixed(31, "trailing_edge_time", 52, "s"))

// The namespace of a kind's constants, and `fields`, their table.
#define QUELLREC_FIELD_CONSTANT(constant, definition) inline constexpr auto constant = definition;
#define QUELLREC_FIELD_ROW(constant, definition) constant.info,
#define QUELLREC_FIELD_KIND(space, FIELDS)                                                         \
    namespace space {                                                                              \
    using namespace FieldCatalogDetail;                                                            \
    FIELDS(QUELLREC_FIELD_CONSTANT)                                                                \
    inline constexpr std::array fields{FIELDS(QUELLREC_FIELD_ROW)};                                \
    }

QUELLREC_FIELD_KIND(ScopeSamplerField, QUELLREC_SCOPE_SAMPLER_FIELDS)
QUELLREC_FIELD_KIND(ScopeTriggerField, QUELLREC_SCOPE_TRIGGER_FIELDS)
QUELLREC_FIELD_KIND(ChannelSamplerField, QUELLREC_CHANNEL_SAMPLER_FIELDS)
QUELLREC_FIELD_KIND(ChannelTriggerField, QUELLREC_CHANNEL_TRIGGER_FIELDS)
QUELLREC_FIELD_KIND(TriggerInputField, QUELLREC_TRIGGER_INPUT_FIELDS)
QUELLREC_FIELD_KIND(GeneratorField, QUELLREC_GENERATOR_FIELDS)

#undef QUELLREC_FIELD_KIND
#undef QUELLREC_FIELD_ROW
#undef QUELLREC_FIELD_CONSTANT

// The fields of one kind of record, in ascending number.
std::span<const FieldInfo> fieldsOf(RecordKind kind);
const FieldInfo* findField(RecordKind kind, int number);
// Accepts the name in any case, with blanks or hyphens for the underscores.
const FieldInfo* findField(RecordKind kind, std::string_view name);
std::string normaliseFieldName(std::string_view name);
std::string_view recordKindName(RecordKind kind);

} // namespace quellrec::lsf
