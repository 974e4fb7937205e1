#pragma once

#include "tools/lsf/json/field_value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quellrec::tools::lsf {

// A settings file as `lsf build` reads it from JSON (see README.md), with
// every field already turned into its stored 64-bit value.

// Field number -> stored value.
using RecordFields = std::map<int, std::int64_t>;

struct RecordPair {
    RecordFields current;
    RecordFields next;
};

struct TriggerInputDescription {
    std::int32_t id = 0;
    RecordPair trigger;
};

struct ChannelDescription {
    std::uint32_t number = 0;
    RecordPair sampler;
    RecordPair trigger;
};

struct ScopeDescription {
    RecordPair sampler;
    RecordPair trigger;
    std::vector<ChannelDescription> channels;
    std::vector<TriggerInputDescription> triggerInputs;
};

struct TriggerOutputDescription {
    std::int32_t id = 0;
    bool enabled = false;
    std::uint32_t event = 0;
};

struct WaveformDescription {
    std::uint16_t typeCode = 0;
    std::vector<std::uint8_t> data;
};

struct GeneratorDescription {
    RecordFields settings;
    std::string textSettings;
    std::optional<WaveformDescription> waveform;
    std::vector<TriggerInputDescription> triggerInputs;
    std::vector<TriggerOutputDescription> triggerOutputs;
};

struct Description {
    std::optional<ScopeDescription> oscilloscope;
    std::optional<GeneratorDescription> generator;
};

// Throws ToolError naming the place in the document ("oscilloscope.channels[0]
// .sampler.next.sample_rate: ...") of the first fault found.
Description parseDescription(const Json& document);
// Reads and parses a description file; faults name the file.
Description loadDescription(const std::string& path);

} // namespace quellrec::tools::lsf
