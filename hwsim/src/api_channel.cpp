// The oscilloscope channel and channel trigger functions of the C interface.
#include "library.h"
#include "value_checks.h"

#include <lumvex/hw.h>

using hwsim::Args;
using hwsim::Channel;
using hwsim::ChannelTrigger;
using hwsim::Oscilloscope;
using hwsim::StatusError;

namespace {

// Runs `f` on one channel inside Library::call(). R cannot be deduced from the arguments, so each
// caller names it to match its C return type. The lambdas capture by reference and are valid only
// while the C function that made them is still running.
template <class R, class F>
R onChannel(const char* function, lumvex_hw_handle handle, uint16_t ch, const Args& args, F&& f) {
    // Lookups and checks happen inside the lambda, so a StatusError is thrown within call() rather
    // than in the body of the extern "C" function.
    return hwsim::Library::instance().call<R>(function, handle, args,
                                              [&](hwsim::Session& s, int32_t& status) {
                                                  // The handle is resolved before the channel number,
                                                  // and both before `f` runs. A lookup that throws
                                                  // therefore leaves the channel's settings untouched.
                                                  Oscilloscope& o = s.oscilloscope(handle);
                                                  // `f` gets the oscilloscope as well as the channel
                                                  // because some settings, such as the range, are
                                                  // changed through the oscilloscope with the
                                                  // channel's number.
                                                  return f(o, o.channel(ch), status);
                                              });
}

// Like onChannel(), but resolves the channel's trigger and hands `f` only that. The status is not
// passed on, so an `f` used here can return a value or throw, but cannot leave a warning beside
// its result.
template <class R, class F>
R onTrigger(const char* function, lumvex_hw_handle handle, uint16_t ch, const Args& args, F&& f) {
    return hwsim::Library::instance().call<R>(
        function, handle, args,
        [&](hwsim::Session& s, int32_t&) { return f(s.oscilloscope(handle).channelTrigger(ch)); });
}

// Levels and hystereses come in pairs.
std::uint32_t pairIndex(std::uint32_t index) {
    // The index is unsigned, so one comparison covers both ends: 0 and 1 pass, 2 is refused, and a
    // C caller's -1 arrives as 4294967295 and is refused too.
    if (index >= 2) {
        throw StatusError(hwsim::status::invalidIndex);
    }
    // Handing the index back lets callers check it right inside the subscript, so no element is
    // reached before the check has passed.
    return index;
}

} // namespace

extern "C" {

// Goes through onChannel() and reads the channel's setup, so the answer does not depend on
// channelTrigger() and can be false for a channel that has no trigger.
bool lumvex_hw_oscilloscope_channel_has_trigger(lumvex_hw_handle handle, uint16_t ch) {
    // `__func__` must be written here, outside the lambda, where it yields the name of the C
    // function; inside a lambda it would name the call operator. The argument list leaves out the
    // handle, which is passed separately.
    return onChannel<bool>(__func__, handle, ch, Args::array({ch}),
                           [](Oscilloscope&, Channel& c, int32_t&) { return c.setup.hasTrigger; });
}

bool lumvex_hw_oscilloscope_channel_set_enabled(lumvex_hw_handle handle, uint16_t ch, bool enable) {
    // The assignment is also the result, so the caller gets back the stored state. The simple
    // setters below work the same way.
    return onChannel<bool>(__func__, handle, ch, Args::array({ch, enable}),
                           [&](Oscilloscope&, Channel& c, int32_t&) { return c.enabled = enable; });
}

bool lumvex_hw_oscilloscope_channel_get_enabled(lumvex_hw_handle handle, uint16_t ch) {
    return onChannel<bool>(__func__, handle, ch, Args::array({ch}),
                           [](Oscilloscope&, Channel& c, int32_t&) { return c.enabled; });
}

uint64_t lumvex_hw_oscilloscope_channel_set_coupling(lumvex_hw_handle handle, uint16_t ch,
                                                     uint64_t coupling) {
    return onChannel<uint64_t>(
        __func__, handle, ch, Args::array({ch, coupling}),
        [&](Oscilloscope&, Channel& c, int32_t&) { return c.coupling = coupling; });
}

double lumvex_hw_oscilloscope_channel_set_range(lumvex_hw_handle handle, uint16_t ch,
                                                double range) {
    // The result comes from setRange(), not from the argument, so the caller sees the range
    // actually taken. The channel is still looked up first even though the lambda does not use it.
    return onChannel<double>(
        __func__, handle, ch, Args::array({ch, range}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.setRange(ch, range); });
}

bool lumvex_hw_oscilloscope_channel_set_auto_ranging(lumvex_hw_handle handle, uint16_t ch,
                                                     bool enable) {
    return onChannel<bool>(
        __func__, handle, ch, Args::array({ch, enable}),
        [&](Oscilloscope&, Channel& c, int32_t&) { return c.autoRanging = enable; });
}

double lumvex_hw_oscilloscope_channel_set_bandwidth(lumvex_hw_handle handle, uint16_t ch,
                                                    double bandwidth) {
    return onChannel<double>(__func__, handle, ch, Args::array({ch, bandwidth}),
                             [&](Oscilloscope&, Channel& c, int32_t&) {
                                 // requireFinite() runs before the comparison, and the test is
                                 // written as "not greater than zero" so that 0 and negative
                                 // values both fail. For example, 20e6 goes on to be stored, while
                                 // 0 and -5 end in invalidValue.
                                 if (!(hwsim::requireFinite(bandwidth) > 0.0)) {
                                     throw StatusError(hwsim::status::invalidValue);
                                 }
                                 // Reached only after both checks, so a refused value leaves the
                                 // earlier bandwidth in place.
                                 return c.bandwidth = bandwidth;
                             });
}

bool lumvex_hw_oscilloscope_channel_set_safeground_enabled(lumvex_hw_handle handle, uint16_t ch,
                                                           bool enable) {
    return onChannel<bool>(
        __func__, handle, ch, Args::array({ch, enable}),
        [&](Oscilloscope&, Channel& c, int32_t&) { return c.safegroundEnabled = enable; });
}

double lumvex_hw_oscilloscope_channel_set_safeground_threshold(lumvex_hw_handle handle, uint16_t ch,
                                                               double threshold) {
    return onChannel<double>(__func__, handle, ch, Args::array({ch, threshold}),
                             [&](Oscilloscope& o, Channel&, int32_t& status) {
                                 // The only function in this file that passes the status on. That
                                 // lets setSafegroundThreshold() set a status and still return a
                                 // threshold, which a thrown StatusError would not allow.
                                 return o.setSafegroundThreshold(ch, threshold, status);
                             });
}

double lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(lumvex_hw_handle handle,
                                                                   uint16_t ch) {
    // The limit is part of the channel's setup, so it is read per channel and is not changed by
    // the threshold setter above.
    return onChannel<double>(
        __func__, handle, ch, Args::array({ch}),
        [](Oscilloscope&, Channel& c, int32_t&) { return c.setup.safegroundThresholdMax; });
}

uint32_t lumvex_hw_oscilloscope_channel_get_data_raw_type(lumvex_hw_handle handle, uint16_t ch) {
    return onChannel<uint32_t>(__func__, handle, ch, Args::array({ch}),
                               [](Oscilloscope&, Channel& c, int32_t&) { return c.setup.rawType; });
}

double lumvex_hw_oscilloscope_channel_get_data_value_min(lumvex_hw_handle handle, uint16_t ch) {
    // This getter and the four after it each ask scale() anew for one field. A caller who needs a
    // matching set should read all five without changing the channel's settings in between.
    return onChannel<double>(
        __func__, handle, ch, Args::array({ch}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.scale(ch).valueMin; });
}

double lumvex_hw_oscilloscope_channel_get_data_value_max(lumvex_hw_handle handle, uint16_t ch) {
    return onChannel<double>(
        __func__, handle, ch, Args::array({ch}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.scale(ch).valueMax; });
}

int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_min(lumvex_hw_handle handle,
                                                              uint16_t ch) {
    return onChannel<int64_t>(
        __func__, handle, ch, Args::array({ch}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.scale(ch).rawMin; });
}

int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_zero(lumvex_hw_handle handle,
                                                               uint16_t ch) {
    return onChannel<int64_t>(
        __func__, handle, ch, Args::array({ch}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.scale(ch).rawZero; });
}

int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_max(lumvex_hw_handle handle,
                                                              uint16_t ch) {
    return onChannel<int64_t>(
        __func__, handle, ch, Args::array({ch}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.scale(ch).rawMax; });
}

bool lumvex_hw_oscilloscope_channel_trigger_set_enabled(lumvex_hw_handle handle, uint16_t ch,
                                                        bool enable) {
    // This is the trigger's own flag. The channel's flag, set by
    // lumvex_hw_oscilloscope_channel_set_enabled(), is separate, and neither setter touches the
    // other.
    return onTrigger<bool>(__func__, handle, ch, Args::array({ch, enable}),
                           [&](ChannelTrigger& t) { return t.enabled = enable; });
}

uint64_t lumvex_hw_oscilloscope_channel_trigger_set_kind(lumvex_hw_handle handle, uint16_t ch,
                                                         uint64_t kind) {
    return onTrigger<uint64_t>(__func__, handle, ch, Args::array({ch, kind}),
                               [&](ChannelTrigger& t) { return t.kind = kind; });
}

uint32_t lumvex_hw_oscilloscope_channel_trigger_set_level_mode(lumvex_hw_handle handle, uint16_t ch,
                                                               uint32_t mode) {
    return onTrigger<uint32_t>(__func__, handle, ch, Args::array({ch, mode}),
                               [&](ChannelTrigger& t) { return t.levelMode = mode; });
}

double lumvex_hw_oscilloscope_channel_trigger_set_level(lumvex_hw_handle handle, uint16_t ch,
                                                        uint32_t index, double level) {
    return onTrigger<double>(__func__, handle, ch, Args::array({ch, index, level}),
                             [&](ChannelTrigger& t) {
                                 // Since C++17 the right side of an assignment is evaluated first,
                                 // so the level is checked before the index. Both checks come
                                 // before the store, so a throw from either leaves the pair as it
                                 // was.
                                 return t.levels[pairIndex(index)] = hwsim::requireFinite(level);
                             });
}

double lumvex_hw_oscilloscope_channel_trigger_set_hysteresis(lumvex_hw_handle handle, uint16_t ch,
                                                             uint32_t index, double hysteresis) {
    return onTrigger<double>(
        __func__, handle, ch, Args::array({ch, index, hysteresis}), [&](ChannelTrigger& t) {
            // Same order as for the levels: value, index, then store. Index 0 or 1 selects the
            // hysteresis with the same place in its pair as the level.
            return t.hystereses[pairIndex(index)] = hwsim::requireFinite(hysteresis);
        });
}

uint32_t lumvex_hw_oscilloscope_channel_trigger_get_conditions(lumvex_hw_handle handle,
                                                               uint16_t ch) {
    return onChannel<uint32_t>(__func__, handle, ch, Args::array({ch}),
                               [&](Oscilloscope& o, Channel& c, int32_t&) {
                                   // Called only for its effect, as the result is dropped. It puts
                                   // this getter through the same trigger lookup as the functions
                                   // built on onTrigger(), and if it throws, the conditions are
                                   // not returned.
                                   o.channelTrigger(ch);
                                   return c.setup.triggerConditions;
                               });
}

uint32_t lumvex_hw_oscilloscope_channel_trigger_set_condition(lumvex_hw_handle handle, uint16_t ch,
                                                              uint32_t condition) {
    // Uses onChannel() because the change is made by the oscilloscope, which needs the channel
    // number rather than the trigger object. The result is the condition that
    // setTriggerCondition() reports.
    return onChannel<uint32_t>(
        __func__, handle, ch, Args::array({ch, condition}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.setTriggerCondition(ch, condition); });
}

uint32_t lumvex_hw_oscilloscope_channel_trigger_get_time_count(lumvex_hw_handle handle,
                                                               uint16_t ch) {
    return onTrigger<uint32_t>(__func__, handle, ch, Args::array({ch}), [](ChannelTrigger& t) {
        // Counts the entries held now, so ask again after changing the trigger's settings rather
        // than keeping an old count. The cast narrows the container's size to the C return type.
        return static_cast<uint32_t>(t.times.size());
    });
}

double lumvex_hw_oscilloscope_channel_trigger_set_time(lumvex_hw_handle handle, uint16_t ch,
                                                       uint32_t index, double seconds) {
    // The index is not run through pairIndex(), because times do not come in fixed pairs: their
    // number is the size reported by the function above. setTriggerTime() receives index and value
    // as given.
    return onChannel<double>(
        __func__, handle, ch, Args::array({ch, index, seconds}),
        [&](Oscilloscope& o, Channel&, int32_t&) { return o.setTriggerTime(ch, index, seconds); });
}

} // extern "C"
