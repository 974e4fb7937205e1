#include "config/channel_trigger_config.h"

#include "config/field_setter.h"
#include "config/field_values.h"
#include "failure/explanation.h"
#include "instrument/checked_call.h"
#include "instrument/objects.h"
#include "lsf/channel_section.h"
#include "lsf/field_catalog.h"
#include "lsf/settings_record.h"

#include <lumvex/hw.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quellrec::config {

namespace {

using namespace FieldValue;

constexpr std::int64_t levelModeAbsolute = 2;
constexpr std::uint64_t couplingSixteen = 16;

// The first level is stored as a fraction of the input range; in the
// absolute level mode it becomes a value in the channel's units: for a
// coupling other than 16 the fraction spans the range from -R to R. Without
// a stored range it fails as the record's lookup does ("map::at").
double firstLevel(double level, const lsf::SettingsRecord& trigger,
                  const lsf::SettingsRecord& sampler, std::uint32_t channelNumber) {
    if (lsf::fieldValue(trigger, lsf::ChannelTriggerField::levelMode) != levelModeAbsolute) {
        return level;
    }
    const auto storedRange = lsf::fieldValue(sampler, lsf::ChannelSamplerField::range);
    if (!storedRange) {
        failure::throwExplained(
            std::out_of_range("map::at"),
            "channel " + std::to_string(channelNumber) +
                ": the trigger level is absolute (level mode 2), but the settings file holds no "
                "input range (field " +
                std::to_string(lsf::ChannelSamplerField::range.info.number) +
                " of the channel's SANE record) to scale it by");
    }
    const double range = roundedToNano(*storedRange);
    const auto storedCoupling = lsf::fieldValue(sampler, lsf::ChannelSamplerField::coupling);
    if (storedCoupling && coupling(*storedCoupling) != couplingSixteen) {
        return (2 * level - 1) * range;
    }
    return level * range;
}

std::uint32_t timeCount(const Lumvex::Hardware::OscilloscopeChannelTriggerTimes& times) {
    return Lumvex::Hardware::checkedCall(lumvex_hw_oscilloscope_channel_trigger_get_time_count,
                                         times.handle, times.channel);
}

std::uint32_t conditionMask(const Lumvex::Hardware::OscilloscopeChannelTrigger& trigger) {
    return Lumvex::Hardware::checkedCall(lumvex_hw_oscilloscope_channel_trigger_get_conditions,
                                         trigger.handle, trigger.channel);
}

template <class List>
const typename List::Item& item(const List& list, std::size_t index) {
    return *list.items.at(index);
}

} // namespace

void configureChannelTrigger(lsf::ChannelSection& section,
                             Lumvex::Hardware::OscilloscopeChannel& channel) {
    // Written back into its chunk when it goes, also when a setting throws.
    const lsf::TriggerRecord record = section.loadTriggerNext();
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
    const auto levelFromRange = [&](double level) {
        return firstLevel(level, record, section.samplerNext(), section.number());
    };
    const FieldSetter fields(record, SettingCheck::StatusClipped);
    namespace Trigger = lsf::ChannelTriggerField;

    fields.apply(Trigger::enabled, asRead, lumvex_hw_oscilloscope_channel_trigger_set_enabled,
                 trigger.handle, trigger.channel);
    fields.apply(Trigger::kind, bits64, lumvex_hw_oscilloscope_channel_trigger_set_kind,
                 trigger.handle, trigger.channel);
    fields.apply(Trigger::levelMode, levelMode,
                 lumvex_hw_oscilloscope_channel_trigger_set_level_mode, trigger.handle,
                 trigger.channel);
    fields.apply(Trigger::firstLevel, levelFromRange,
                 lumvex_hw_oscilloscope_channel_trigger_set_level, level0.handle, level0.channel,
                 level0.index);
    fields.apply(Trigger::firstHysteresis, asRead,
                 lumvex_hw_oscilloscope_channel_trigger_set_hysteresis, hysteresis0.handle,
                 hysteresis0.channel, hysteresis0.index);
    if (fields.has(Trigger::condition) && conditionMask(trigger) != 0) {
        fields.apply(Trigger::condition, condition,
                     lumvex_hw_oscilloscope_channel_trigger_set_condition, trigger.handle,
                     trigger.channel);
    }
    if (fields.has(Trigger::firstTime) && timeCount(trigger.times) >= 1) {
        fields.apply(Trigger::firstTime, roundedToPico,
                     lumvex_hw_oscilloscope_channel_trigger_set_time, time0.handle, time0.channel,
                     time0.index);
    }
    fields.apply(Trigger::secondLevel, asRead, lumvex_hw_oscilloscope_channel_trigger_set_level,
                 level1.handle, level1.channel, level1.index);
    fields.apply(Trigger::secondHysteresis, asRead,
                 lumvex_hw_oscilloscope_channel_trigger_set_hysteresis, hysteresis1.handle,
                 hysteresis1.channel, hysteresis1.index);
    if (fields.has(Trigger::secondTime) && timeCount(trigger.times) >= 2) {
        fields.apply(Trigger::secondTime, roundedToPico,
                     lumvex_hw_oscilloscope_channel_trigger_set_time, time1.handle, time1.channel,
                     time1.index);
    }
}

} // namespace quellrec::config
