#include "config/oscilloscope_config.h"

#include "config/channel_trigger_config.h"
#include "config/field_setter.h"
#include "config/field_values.h"
#include "config/trigger_input_config.h"
#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "lsf/scope_section.h"

#include <lumvex/hw.h>

#include <cstdint>

namespace {

using namespace FieldValue;
using Lumvex::Hardware::checkLastStatus;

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
                      const SamplerRecord& sampler) {
    const std::uint32_t handle = channel.handle;
    const std::uint16_t number = channel.channel;
    // The tolerance scales with the largest threshold the channel takes, as
    // reported right after the setting.
    const auto thresholdTolerance = [&](double) {
        const double maximum =
            lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(handle, number);
        checkLastStatus();
        return maximum * 1e-4;
    };
    const FieldSetter fields(sampler, SettingCheck::StatusClipped);

    fields.apply(6, flag, lumvex_hw_oscilloscope_channel_set_enabled, handle, number);
    fields.apply(7, coupling, lumvex_hw_oscilloscope_channel_set_coupling, handle, number);
    fields.apply(8, fixedRounded<32, roundedToNano>, lumvex_hw_oscilloscope_channel_set_range,
                 handle, number);
    fields.apply(11, flag, lumvex_hw_oscilloscope_channel_set_auto_ranging, handle, number);
    fields.apply(28, positiveOnly<fixed<24>>, lumvex_hw_oscilloscope_channel_set_bandwidth, handle,
                 number);
    fields.apply(29, flag, lumvex_hw_oscilloscope_channel_set_safeground_enabled, handle, number);
    fields.applyReadBack(30, fixed<52>, lumvex_hw_oscilloscope_channel_set_safeground_threshold,
                         thresholdTolerance, "chSamplerNext.hasSafeGroundThreshold()", handle,
                         number);
}

void configureTimebase(std::uint32_t handle, const SamplerRecord& sampler) {
    // A relative tolerance of 0.01 % of the rate asked for.
    const auto rateTolerance = [](double requested) { return requested * 1e-4; };
    const FieldSetter fields(sampler, SettingCheck::StatusClipped);

    fields.apply(5, measureMode, lumvex_hw_oscilloscope_set_measure_mode, handle);
    fields.apply(20, clockSource, lumvex_hw_oscilloscope_set_clock_source, handle);
    fields.apply(26, fixed<24>, lumvex_hw_oscilloscope_set_clock_source_frequency, handle);
    fields.apply(23, clockOutput, lumvex_hw_oscilloscope_set_clock_output, handle);
    fields.apply(27, fixed<24>, lumvex_hw_oscilloscope_set_clock_output_frequency, handle);
    fields.apply(22, autoResolutionMode, lumvex_hw_oscilloscope_set_auto_resolution_mode, handle);
    fields.apply(17, low8, lumvex_hw_oscilloscope_set_resolution, handle);
    // The record length follows the sample rate.
    fields.applyReadBack(12, fixed<24>, lumvex_hw_oscilloscope_set_sample_rate, rateTolerance,
                         "scp.setSampleRate", handle);
    fields.apply(15, bits64, lumvex_hw_oscilloscope_set_record_length, handle);
}

// The time-out and the delay need the oscilloscope's trigger; without one
// they are skipped.
void configureScopeTrigger(const Lumvex::Hardware::Oscilloscope& scope,
                           const TriggerRecord& record) {
    const Lumvex::Hardware::OscilloscopeTrigger* trigger = scope.trigger.get();
    const FieldSetter fields(record, SettingCheck::StatusClipped);

    fields.apply(3, fixed<52>, lumvex_hw_oscilloscope_set_pre_sample_ratio, scope.handle());
    if (trigger != nullptr) {
        fields.apply(5, fixedRounded<32, roundedToNano>, lumvex_hw_oscilloscope_trigger_set_timeout,
                     trigger->handle);
    }
    fields.apply(14, flag, lumvex_hw_oscilloscope_set_presamples_valid, scope.handle());
    if (trigger != nullptr) {
        fields.apply(17, fixedRounded<40, roundedToPico>, lumvex_hw_oscilloscope_trigger_set_delay,
                     trigger->handle);
    }
}

} // namespace

void configureOscilloscope(Lumvex::Hardware::Oscilloscope& scope, ScopeSection& section) {
    for (ChannelSection& channelSection : section.channels()) {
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
                           &TriggerInputSection::triggerNext);
}
