/*
 * Keeps one constant table of settings fields for each kind of record and finds a field in it by
 * number or by name. Both lookups ask fieldsOf for the table, scan it from the start and hand out
 * a pointer into it, or null. The tables are constexpr at namespace scope, so these pointers and
 * spans stay valid for the whole run and need no freeing. A number has a meaning only together
 * with its kind: 12 is sample_rate in the sampler tables, first_hysteresis in the channel trigger
 * and amplitude in the generator.
 */
#include "tools/lsf/field_catalog.h"

#include <array>
#include <cctype>
#include <limits>

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// Held as a signed 64-bit value like the limits in FieldInfo, where 4294967295 fits without
// turning negative.
constexpr std::int64_t uint32Max = std::numeric_limits<std::uint32_t>::max();

constexpr FieldInfo flag(int number, std::string_view name) {
    return {number, name, FieldType::Flag, 0, 0, 1, ""};
}

// The real value is the stored integer divided by 2 to the power of `bits`: with 24 bits, 1 Hz is
// stored as 16777216. Both limits are 0 here and limit nothing, so look at the type before using
// them.
constexpr FieldInfo fixed(int number, std::string_view name, int bits, std::string_view unit) {
    return {number, name, FieldType::Fixed, bits, 0, 0, unit};
}

// The logger passes only the low 32 bits of these codes to the instrument.
constexpr FieldInfo code32(int number, std::string_view name) {
    // The maximum follows from that cut: a stored 4294967296 would reach the instrument as 0.
    return {number, name, FieldType::Integer, 0, 0, uint32Max, ""};
}

// The limits apply to the stored 64-bit value and are part of the range, so 0 to 255 admits 255.
constexpr FieldInfo integer(int number, std::string_view name, std::int64_t minimum,
                            std::int64_t maximum, std::string_view unit = "") {
    return {number, name, FieldType::Integer, 0, minimum, maximum, unit};
}

// The oscilloscope's timebase and acquisition settings.
constexpr std::array scopeSampler{
    code32(5, "measure_mode"),
    fixed(12, "sample_rate", 24, "Hz"),
    integer(15, "record_length", 0, int64Max, "samples"),
    integer(17, "resolution", 0, 255, "bits"),
    code32(20, "clock_source"),
    code32(22, "auto_resolution_mode"),
    code32(23, "clock_output"),
    fixed(26, "clock_source_frequency", 24, "Hz"),
    fixed(27, "clock_output_frequency", 24, "Hz"),
};

constexpr std::array scopeTrigger{
    fixed(3, "pre_sample_ratio", 52, ""),
    fixed(5, "trigger_time_out", 32, "s"),
    flag(14, "pre_samples_valid"),
    fixed(17, "trigger_delay", 40, "s"),
};

// A channel's input settings; sample rate and resolution are what the
// measurement of the channel is stored with.
constexpr std::array channelSampler{
    flag(6, "channel_enabled"),
    code32(7, "coupling"),
    fixed(8, "range", 32, "V"),
    flag(11, "auto_ranging"),
    fixed(12, "sample_rate", 24, "Hz"),
    integer(17, "resolution", 0, 255, "bits"),
    fixed(28, "bandwidth", 24, "Hz"),
    flag(29, "safe_ground_enabled"),
    fixed(30, "safe_ground_threshold", 52, ""),
};

// A channel's trigger; the pre-sample ratio places the trigger point in the
// stored samples.
constexpr std::array channelTrigger{
    flag(2, "trigger_enabled"),
    fixed(3, "pre_sample_ratio", 52, ""),
    integer(9, "trigger_kind", 0, int64Max),
    fixed(11, "first_level", 52, ""),
    fixed(12, "first_hysteresis", 52, ""),
    fixed(16, "first_time", 40, "s"),
    fixed(19, "second_level", 52, ""),
    fixed(20, "second_hysteresis", 52, ""),
    code32(21, "condition"),
    fixed(23, "second_time", 40, "s"),
    code32(24, "level_mode"),
};

// The numbers 2 and 9 have the types they have in channelTrigger but shorter names, so a name
// found for one kind may be unknown for the other.
constexpr std::array triggerInput{
    flag(2, "enabled"),
    integer(9, "kind", 0, int64Max),
};

// The only table with a negative minimum: mode accepts the full signed range, so no stored value
// is out of range for it.
constexpr std::array generator{
    flag(2, "output_enable"),
    flag(3, "start_at_the_end"),
    flag(4, "stop_first"),
    code32(5, "frequency_mode"),
    integer(6, "burst_count", 0, int64Max),
    code32(8, "signal_type"),
    fixed(10, "frequency", 24, "Hz"),
    fixed(12, "amplitude", 32, "V"),
    fixed(14, "offset", 32, "V"),
    fixed(17, "symmetry", 52, ""),
    fixed(23, "phase", 52, ""),
    integer(24, "mode", int64Min, int64Max),
    flag(25, "output_invert"),
    fixed(27, "width", 52, ""),
    integer(28, "burst_sample_count", 0, int64Max),
    fixed(30, "leading_edge_time", 52, "s"),
    fixed(31, "trailing_edge_time", 52, "s"),
};

} // namespace

// A kind outside the enumerators gets an empty span, which makes both lookups return null. With no
// default label, a compiler that checks enum switches can point out a new kind that lacks its
// case.
std::span<const FieldInfo> fieldsOf(RecordKind kind) {
    switch (kind) {
    case RecordKind::ScopeSampler:
        return scopeSampler;
    case RecordKind::ScopeTrigger:
        return scopeTrigger;
    case RecordKind::ChannelSampler:
        return channelSampler;
    case RecordKind::ChannelTrigger:
        return channelTrigger;
    case RecordKind::TriggerInput:
        return triggerInput;
    case RecordKind::Generator:
        return generator;
    }
    return {};
}

// Null is an ordinary result, as the tables have gaps: number 4 lies within the permitted field
// numbers, yet ScopeTrigger has no such entry.
const FieldInfo* findField(RecordKind kind, int number) {
    for (const FieldInfo& field : fieldsOf(kind)) {
        if (field.number == number) {
            return &field;
        }
    }
    return nullptr;
}

// Works character by character, so "Pre-Sample Ratio" becomes "pre_sample_ratio", while two blanks
// in a row become two underscores and then match no field.
std::string normaliseFieldName(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-') {
            result += '_';
        } else {
            // std::tolower is undefined for negative values other than EOF, and bytes above 127
            // are negative where char is signed; hence the cast to unsigned char first.
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return result;
}

// Only the name asked for is normalised. Table names must therefore be written in lower case with
// underscores, or this lookup can never find them.
const FieldInfo* findField(RecordKind kind, std::string_view name) {
    const std::string wanted = normaliseFieldName(name);
    for (const FieldInfo& field : fieldsOf(kind)) {
        if (field.name == wanted) {
            return &field;
        }
    }
    return nullptr;
}

std::string_view recordKindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::ScopeSampler:
        return "oscilloscope sampler";
    case RecordKind::ScopeTrigger:
        return "oscilloscope trigger";
    case RecordKind::ChannelSampler:
        return "channel sampler";
    case RecordKind::ChannelTrigger:
        return "channel trigger";
    case RecordKind::TriggerInput:
        return "trigger input";
    case RecordKind::Generator:
        return "generator";
    }
    return "record";
}

std::string_view fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Flag:
        return "flag";
    case FieldType::Integer:
        return "integer";
    case FieldType::Fixed:
        return "fixed";
    }
    return "value";
}
