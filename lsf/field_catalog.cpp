/*
 * Answers questions about the field tables that the header builds at compile time. A record kind
 * selects its table through fieldsOf, and both findField overloads scan that table from the front,
 * by number or by normalised name. The rows have static storage, so a returned pointer stays
 * valid, and null means that no row matches.
 */
#include "lsf/field_catalog.h"

#include <cctype>

namespace quellrec::lsf {

namespace {

// findField and the tables people read take the fields in ascending number.
template <std::size_t count>
constexpr bool ascending(const std::array<FieldInfo, count>& fields) {
    // Strictly ascending, so a duplicate number fails as well: 5, 5 is refused just as 12, 5 is.
    for (std::size_t i = 1; i < count; ++i) {
        if (fields[i - 1].number >= fields[i].number) {
            return false;
        }
    }
    return true;
}
// A table for a new kind has to be added here by hand to be checked.
static_assert(ascending(ScopeSamplerField::fields) && ascending(ScopeTriggerField::fields) &&
              ascending(ChannelSamplerField::fields) && ascending(ChannelTriggerField::fields) &&
              ascending(TriggerInputField::fields) && ascending(GeneratorField::fields));

} // namespace

std::span<const FieldInfo> fieldsOf(RecordKind kind) {
    switch (kind) {
    case RecordKind::ScopeSampler:
        return ScopeSamplerField::fields;
    case RecordKind::ScopeTrigger:
        return ScopeTriggerField::fields;
    case RecordKind::ChannelSampler:
        return ChannelSamplerField::fields;
    case RecordKind::ChannelTrigger:
        return ChannelTriggerField::fields;
    case RecordKind::TriggerInput:
        return TriggerInputField::fields;
    case RecordKind::Generator:
        return GeneratorField::fields;
    }
    // Reached only by a value outside the enumerators; the empty span makes both findField
    // overloads return null.
    return {};
}

const FieldInfo* findField(RecordKind kind, int number) {
    for (const FieldInfo& field : fieldsOf(kind)) {
        if (field.number == number) {
            return &field;
        }
    }
    return nullptr;
}

// "Pre-Sample Ratio" becomes "pre_sample_ratio"; the length never changes, so one reservation is
// enough.
std::string normaliseFieldName(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-') {
            result += '_';
        } else {
            // std::tolower is undefined for negative values other than EOF, which a signed char
            // above 0x7f would give.
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return result;
}

// Only the caller's name is normalised, so a table name must itself be lower case with underscores
// to be found.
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

} // namespace quellrec::lsf
