#include "config/channel_trigger_config.h"

#include "config/field_setter.h"
#include "config/field_values.h"
#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "lsf/channel_section.h"
#include "lsf/settings_record.h"

#include <lumvex/hw.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using Lumvex::Hardware::checkLastStatus;
using namespace FieldValue;

constexpr int levelModeField = 24;
constexpr std::int64_t levelModeAbsolute = 2;
constexpr int couplingField = 7;
constexpr int rangeField = 8;
constexpr std::uint64_t couplingSixteen = 16;

// The first level is stored as a fraction of the input range; in the
// absolute level mode it becomes a value in the channel's units: for a
// coupling other than 16 the fraction spans the range from -R to R.
double firstLevel(std::int64_t stored, const SettingsRecord& trigger, const SettingsRecord& sampler,
                  std::uint32_t channelNumber) {
    const double level = fixed<52>(stored);
    if (!trigger.has(levelModeField) || trigger.at(levelModeField) != levelModeAbsolute) {
        return level;
    }
    if (!sampler.has(rangeField)) {
        throw std::out_of_range("channel " + std::to_string(channelNumber) +
                                ": the trigger level is absolute (level mode 2), but the settings "
                                "file holds no input range (field 8 of the channel's SANE "
                                "record) to scale it by");
    }
    const double range = fixedRounded<32, roundedToNano>(sampler.at(rangeField));
    if (sampler.has(couplingField) && coupling(sampler.at(couplingField)) != couplingSixteen) {
        return (2 * level - 1) * range;
    }
    return level * range;
}

std::uint32_t timeCount(const Lumvex::Hardware::OscilloscopeChannelTriggerTimes& times) {
    const std::uint32_t count =
        lumvex_hw_oscilloscope_channel_trigger_get_time_count(times.handle, times.channel);
    checkLastStatus();
    return count;
}

std::uint32_t conditionMask(const Lumvex::Hardware::OscilloscopeChannelTrigger& trigger) {
    const std::uint32_t conditions =
        lumvex_hw_oscilloscope_channel_trigger_get_conditions(trigger.handle, trigger.channel);
    checkLastStatus();
    return conditions;
}

template <class List>
const typename List::Item& item(const List& list, std::size_t index) {
    return *list.items.at(index);
}

} // namespace

void configureChannelTrigger(ChannelSection& section,
                             Lumvex::Hardware::OscilloscopeChannel& channel) {
    // Written back into its chunk when it goes, also when a setting throws.
    const TriggerRecord record = section.loadTriggerNext();
    if (channel.trigger == nullptr) {
        // A channel without a trigger has nothing to take the settings.
        return;
    }
    const Lumvex::Hardware::OscilloscopeChannelTrigger& trigger = *channel.trigger;
    const auto& level0 = item(trigger.levels, 0);
    const auto& level1 = item(trigger.levels, 1);
    const auto& hysteresis0 = item(trigger.hystereses, 0);
    const auto& hysteresis1 = item(trigger.hystereses, 1);
    const auto& time0 = item(trigger.times, 0);
    const auto& time1 = item(trigger.times, 1);
    const auto levelFromRange = [&](std::int64_t stored) {
        return firstLevel(stored, record, section.samplerNext(), section.number());
    };
    const FieldSetter fields(record, SettingCheck::StatusClipped);

    fields.apply(2, flag, lumvex_hw_oscilloscope_channel_trigger_set_enabled, trigger.handle,
                 trigger.channel);
    fields.apply(9, bits64, lumvex_hw_oscilloscope_channel_trigger_set_kind, trigger.handle,
                 trigger.channel);
    fields.apply(24, levelMode, lumvex_hw_oscilloscope_channel_trigger_set_level_mode,
                 trigger.handle, trigger.channel);
    fields.apply(11, levelFromRange, lumvex_hw_oscilloscope_channel_trigger_set_level,
                 level0.handle, level0.channel, level0.index);
    fields.apply(12, fixed<52>, lumvex_hw_oscilloscope_channel_trigger_set_hysteresis,
                 hysteresis0.handle, hysteresis0.channel, hysteresis0.index);
    if (fields.has(21) && conditionMask(trigger) != 0) {
        fields.apply(21, condition, lumvex_hw_oscilloscope_channel_trigger_set_condition,
                     trigger.handle, trigger.channel);
    }
    if (fields.has(16) && timeCount(trigger.times) >= 1) {
        fields.apply(16, fixedRounded<40, roundedToPico>,
                     lumvex_hw_oscilloscope_channel_trigger_set_time, time0.handle, time0.channel,
                     time0.index);
    }
    fields.apply(19, fixed<52>, lumvex_hw_oscilloscope_channel_trigger_set_level, level1.handle,
                 level1.channel, level1.index);
    fields.apply(20, fixed<52>, lumvex_hw_oscilloscope_channel_trigger_set_hysteresis,
                 hysteresis1.handle, hysteresis1.channel, hysteresis1.index);
    if (fields.has(23) && timeCount(trigger.times) >= 2) {
        fields.apply(23, fixedRounded<40, roundedToPico>,
                     lumvex_hw_oscilloscope_channel_trigger_set_time, time1.handle, time1.channel,
                     time1.index);
    }
}
