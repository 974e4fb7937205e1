#include "config/oscilloscope_config.h"

#include "config/channel_trigger_config.h"
#include "config/field_setter.h"
#include "config/field_values.h"
#include "config/trigger_input_config.h"
#include "instrument/checked_call.h"
#include "instrument/objects.h"
#include "lsf/field_catalog.h"
#include "lsf/scope_section.h"

#include <lumvex/hw.h>

#include <cstdint>

namespace quellrec::config {

namespace {

using namespace FieldValue;

// The channel a section addresses, by its number counted from 1; null for a
// number that names no channel of this oscilloscope.
Lumvex::Hardware::OscilloscopeChannel* addressedChannel(Lumvex::Hardware::Oscilloscope& scope,
                                                        std::uint32_t number) {
    if (number == 0 || number > scope.channels.items.size()) {
        return nullptr;
    }
    return scope.channels.items[number - 1].get();
}

void configureChannel(const Lumvex::Hardware::OscilloscopeChannel& channel,
                      const lsf::SamplerRecord& sampler) {
    const std::uint32_t handle = channel.handle;
    const std::uint16_t number = channel.channel;
    // The tolerance scales with the largest threshold the channel takes, as
    // reported right after the setting.
    const auto thresholdTolerance = [&](double) {
        return Lumvex::Hardware::checkedCall(
                   lumvex_hw_oscilloscope_channel_get_safeground_threshold_max, handle, number) *
               1e-4;
    };
    const FieldSetter fields(sampler, SettingCheck::StatusClipped);
    namespace Sampler = lsf::ChannelSamplerField;

    fields.apply(Sampler::enabled, asRead, lumvex_hw_oscilloscope_channel_set_enabled, handle,
                 number);
    fields.apply(Sampler::coupling, coupling, lumvex_hw_oscilloscope_channel_set_coupling, handle,
                 number);
    fields.apply(Sampler::range, roundedToNano, lumvex_hw_oscilloscope_channel_set_range, handle,
                 number);
    fields.apply(Sampler::autoRanging, asRead, lumvex_hw_oscilloscope_channel_set_auto_ranging,
                 handle, number);
    fields.apply(Sampler::bandwidth, positiveOnly, lumvex_hw_oscilloscope_channel_set_bandwidth,
                 handle, number);
    fields.apply(Sampler::safeGroundEnabled, asRead,
                 lumvex_hw_oscilloscope_channel_set_safeground_enabled, handle, number);
    fields.applyReadBack(Sampler::safeGroundThreshold, asRead,
                         lumvex_hw_oscilloscope_channel_set_safeground_threshold,
                         thresholdTolerance, "chSamplerNext.hasSafeGroundThreshold()", handle,
                         number);
}

void configureTimebase(std::uint32_t handle, const lsf::SamplerRecord& sampler) {
    // A relative tolerance of 0.01 % of the rate asked for.
    const auto rateTolerance = [](double requested) { return requested * 1e-4; };
    const FieldSetter fields(sampler, SettingCheck::StatusClipped);
    namespace Sampler = lsf::ScopeSamplerField;

    fields.apply(Sampler::measureMode, measureMode, lumvex_hw_oscilloscope_set_measure_mode,
                 handle);
    fields.apply(Sampler::clockSource, clockSource, lumvex_hw_oscilloscope_set_clock_source,
                 handle);
    fields.apply(Sampler::clockSourceFrequency, asRead,
                 lumvex_hw_oscilloscope_set_clock_source_frequency, handle);
    fields.apply(Sampler::clockOutput, clockOutput, lumvex_hw_oscilloscope_set_clock_output,
                 handle);
    fields.apply(Sampler::clockOutputFrequency, asRead,
                 lumvex_hw_oscilloscope_set_clock_output_frequency, handle);
    fields.apply(Sampler::autoResolutionMode, autoResolutionMode,
                 lumvex_hw_oscilloscope_set_auto_resolution_mode, handle);
    fields.apply(Sampler::resolution, low8, lumvex_hw_oscilloscope_set_resolution, handle);
    // The record length follows the sample rate.
    fields.applyReadBack(Sampler::sampleRate, asRead, lumvex_hw_oscilloscope_set_sample_rate,
                         rateTolerance, "scp.setSampleRate", handle);
    fields.apply(Sampler::recordLength, bits64, lumvex_hw_oscilloscope_set_record_length, handle);
}

// The time-out and the delay need the oscilloscope's trigger; without one
// they are skipped.
void configureScopeTrigger(const Lumvex::Hardware::Oscilloscope& scope,
                           const lsf::TriggerRecord& record) {
    const Lumvex::Hardware::OscilloscopeTrigger* trigger = scope.trigger.get();
    const FieldSetter fields(record, SettingCheck::StatusClipped);
    namespace Trigger = lsf::ScopeTriggerField;

    fields.apply(Trigger::preSampleRatio, asRead, lumvex_hw_oscilloscope_set_pre_sample_ratio,
                 scope.handle());
    if (trigger != nullptr) {
        fields.apply(Trigger::timeOut, roundedToNano, lumvex_hw_oscilloscope_trigger_set_timeout,
                     trigger->handle);
    }
    fields.apply(Trigger::preSamplesValid, asRead, lumvex_hw_oscilloscope_set_presamples_valid,
                 scope.handle());
    if (trigger != nullptr) {
        fields.apply(Trigger::delay, roundedToPico, lumvex_hw_oscilloscope_trigger_set_delay,
                     trigger->handle);
    }
}

} // namespace

void configureOscilloscope(Lumvex::Hardware::Oscilloscope& scope, lsf::ScopeSection& section) {
    for (lsf::ChannelSection& channelSection : section.channels()) {
        Lumvex::Hardware::OscilloscopeChannel* channel =
            addressedChannel(scope, channelSection.number());
        if (channel == nullptr) {
            // No channel to configure; the measurement cycle reports the
            // section when it stores the samples.
            continue;
        }
        configureChannel(*channel, channelSection.samplerNext());
        configureChannelTrigger(channelSection, *channel);
    }
    configureTimebase(scope.handle(), section.samplerNext());
    configureScopeTrigger(scope, section.triggerNext());
    configureTriggerInputs(scope.triggerInputs, section.triggerInputs(),
                           &lsf::TriggerInputSection::triggerNext);
}

} // namespace quellrec::config
