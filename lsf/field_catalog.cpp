#include "lsf/field_catalog.h"

#include <array>
#include <cctype>

namespace quellrec::lsf {

namespace {

template <class... Fields>
constexpr std::array<FieldInfo, sizeof...(Fields)> table(const Fields&... fields) {
    return {fields.info...};
}

constexpr auto scopeSampler = [] {
    using namespace ScopeSamplerField;
    return table(measureMode, sampleRate, recordLength, resolution, clockSource, autoResolutionMode,
                 clockOutput, clockSourceFrequency, clockOutputFrequency);
}();

constexpr auto scopeTrigger = [] {
    using namespace ScopeTriggerField;
    return table(preSampleRatio, timeOut, preSamplesValid, delay);
}();

constexpr auto channelSampler = [] {
    using namespace ChannelSamplerField;
    return table(enabled, coupling, range, autoRanging, sampleRate, resolution, bandwidth,
                 safeGroundEnabled, safeGroundThreshold);
}();

constexpr auto channelTrigger = [] {
    using namespace ChannelTriggerField;
    return table(enabled, preSampleRatio, kind, firstLevel, firstHysteresis, firstTime, secondLevel,
                 secondHysteresis, condition, secondTime, levelMode);
}();

constexpr auto triggerInput = [] {
    using namespace TriggerInputField;
    return table(enabled, kind);
}();

constexpr auto generator = [] {
    using namespace GeneratorField;
    return table(outputEnable, startAtTheEnd, stopFirst, frequencyMode, burstCount, signalType,
                 frequency, amplitude, offset, symmetry, phase, mode, outputInvert, width,
                 burstSampleCount, leadingEdgeTime, trailingEdgeTime);
}();

} // namespace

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

const FieldInfo* findField(RecordKind kind, int number) {
    for (const FieldInfo& field : fieldsOf(kind)) {
        if (field.number == number) {
            return &field;
        }
    }
    return nullptr;
}

std::string normaliseFieldName(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '-') {
            result += '_';
        } else {
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return result;
}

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
