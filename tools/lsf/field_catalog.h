#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The one table of the settings-record fields that the logger reads: their
// numbers, names, units and how each stored 64-bit value is to be read.

enum class RecordKind {
    ScopeSampler,   // "SACU"/"SANE" of the oscilloscope section
    ScopeTrigger,   // "TRCU"/"TRNE" of the oscilloscope section
    ChannelSampler, // "SACU"/"SANE" of a channel section
    ChannelTrigger, // "TRCU"/"TRNE" of a channel section
    TriggerInput,   // "TRCU"/"TRNE" of a trigger input section
    Generator,      // "FGCU" of the generator section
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

std::span<const FieldInfo> fieldsOf(RecordKind kind);
const FieldInfo* findField(RecordKind kind, int number);
// Accepts the name in any case, with blanks or hyphens for the underscores.
const FieldInfo* findField(RecordKind kind, std::string_view name);
std::string normaliseFieldName(std::string_view name);
std::string_view recordKindName(RecordKind kind);
std::string_view fieldTypeName(FieldType type);
