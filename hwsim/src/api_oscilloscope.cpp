// The oscilloscope functions of the C interface (timebase, acquisition, data).
#include "library.h"

#include <lumvex/hw.h>

using hwsim::Args;
using hwsim::Oscilloscope;

namespace {

template <class R, class F>
R onScope(const char* function, lumvex_hw_handle handle, const Args& args, F&& f) {
    return hwsim::Library::instance().call<R>(
        function, handle, args,
        [&](hwsim::Session& s, int32_t& status) { return f(s.oscilloscope(handle), status); });
}

} // namespace

extern "C" {

uint16_t lumvex_hw_oscilloscope_get_channel_count(lumvex_hw_handle handle) {
    return onScope<uint16_t>(__func__, handle, Args::array(),
                             [](Oscilloscope& o, int32_t&) { return o.channelCount(); });
}

bool lumvex_hw_oscilloscope_has_trigger(lumvex_hw_handle handle) {
    return onScope<bool>(__func__, handle, Args::array(),
                         [](Oscilloscope& o, int32_t&) { return o.hasTrigger(); });
}

uint32_t lumvex_hw_oscilloscope_get_measure_modes(lumvex_hw_handle handle) {
    return onScope<uint32_t>(__func__, handle, Args::array(),
                             [](Oscilloscope& o, int32_t&) { return o.measureModes(); });
}

uint32_t lumvex_hw_oscilloscope_set_measure_mode(lumvex_hw_handle handle, uint32_t mode) {
    return onScope<uint32_t>(__func__, handle, Args::array({mode}),
                             [&](Oscilloscope& o, int32_t&) { return o.setMeasureMode(mode); });
}

uint32_t lumvex_hw_oscilloscope_set_clock_source(lumvex_hw_handle handle, uint32_t source) {
    return onScope<uint32_t>(__func__, handle, Args::array({source}),
                             [&](Oscilloscope& o, int32_t&) { return o.setClockSource(source); });
}

double lumvex_hw_oscilloscope_set_clock_source_frequency(lumvex_hw_handle handle,
                                                         double frequency) {
    return onScope<double>(
        __func__, handle, Args::array({frequency}),
        [&](Oscilloscope& o, int32_t&) { return o.setClockSourceFrequency(frequency); });
}

uint32_t lumvex_hw_oscilloscope_set_clock_output(lumvex_hw_handle handle, uint32_t output) {
    return onScope<uint32_t>(__func__, handle, Args::array({output}),
                             [&](Oscilloscope& o, int32_t&) { return o.setClockOutput(output); });
}

double lumvex_hw_oscilloscope_set_clock_output_frequency(lumvex_hw_handle handle,
                                                         double frequency) {
    return onScope<double>(
        __func__, handle, Args::array({frequency}),
        [&](Oscilloscope& o, int32_t&) { return o.setClockOutputFrequency(frequency); });
}

uint32_t lumvex_hw_oscilloscope_set_auto_resolution_mode(lumvex_hw_handle handle, uint32_t mode) {
    return onScope<uint32_t>(__func__, handle, Args::array({mode}), [&](Oscilloscope& o, int32_t&) {
        return o.setAutoResolutionMode(mode);
    });
}

uint8_t lumvex_hw_oscilloscope_set_resolution(lumvex_hw_handle handle, uint8_t resolution) {
    return onScope<uint8_t>(__func__, handle, Args::array({resolution}),
                            [&](Oscilloscope& o, int32_t&) { return o.setResolution(resolution); });
}

double lumvex_hw_oscilloscope_set_sample_rate(lumvex_hw_handle handle, double sample_rate) {
    return onScope<double>(
        __func__, handle, Args::array({sample_rate}),
        [&](Oscilloscope& o, int32_t& status) { return o.setSampleRate(sample_rate, status); });
}

uint64_t lumvex_hw_oscilloscope_set_record_length(lumvex_hw_handle handle, uint64_t record_length) {
    return onScope<uint64_t>(
        __func__, handle, Args::array({record_length}),
        [&](Oscilloscope& o, int32_t& status) { return o.setRecordLength(record_length, status); });
}

double lumvex_hw_oscilloscope_set_pre_sample_ratio(lumvex_hw_handle handle, double ratio) {
    return onScope<double>(__func__, handle, Args::array({ratio}),
                           [&](Oscilloscope& o, int32_t&) { return o.setPreSampleRatio(ratio); });
}

bool lumvex_hw_oscilloscope_set_presamples_valid(lumvex_hw_handle handle, bool valid) {
    return onScope<bool>(__func__, handle, Args::array({valid}),
                         [&](Oscilloscope& o, int32_t&) { return o.setPresamplesValid(valid); });
}

double lumvex_hw_oscilloscope_trigger_set_timeout(lumvex_hw_handle handle, double seconds) {
    return onScope<double>(__func__, handle, Args::array({seconds}),
                           [&](Oscilloscope& o, int32_t&) { return o.setTriggerTimeout(seconds); });
}

double lumvex_hw_oscilloscope_trigger_set_delay(lumvex_hw_handle handle, double seconds) {
    return onScope<double>(__func__, handle, Args::array({seconds}),
                           [&](Oscilloscope& o, int32_t&) { return o.setTriggerDelay(seconds); });
}

void lumvex_hw_oscilloscope_start(lumvex_hw_handle handle) {
    onScope<void>(__func__, handle, Args::array(), [](Oscilloscope& o, int32_t&) { o.start(); });
}

void lumvex_hw_oscilloscope_stop(lumvex_hw_handle handle) {
    onScope<void>(__func__, handle, Args::array(), [](Oscilloscope& o, int32_t&) { o.stop(); });
}

bool lumvex_hw_oscilloscope_is_data_ready(lumvex_hw_handle handle) {
    return onScope<bool>(__func__, handle, Args::array(),
                         [](Oscilloscope& o, int32_t&) { return o.isDataReady(); });
}

uint64_t lumvex_hw_oscilloscope_get_data_raw(lumvex_hw_handle handle, void** buffers,
                                             uint16_t channel_count, uint64_t start,
                                             uint64_t length) {
    return onScope<uint64_t>(__func__, handle, Args::array({channel_count, start, length}),
                             [&](Oscilloscope& o, int32_t&) {
                                 return o.getDataRaw(buffers, channel_count, start, length);
                             });
}

uint64_t lumvex_hw_oscilloscope_get_record_length(lumvex_hw_handle handle) {
    return onScope<uint64_t>(__func__, handle, Args::array(),
                             [](Oscilloscope& o, int32_t&) { return o.recordLength(); });
}

double lumvex_hw_oscilloscope_get_sample_rate(lumvex_hw_handle handle) {
    return onScope<double>(__func__, handle, Args::array(),
                           [](Oscilloscope& o, int32_t&) { return o.sampleRate(); });
}

uint8_t lumvex_hw_oscilloscope_get_resolution(lumvex_hw_handle handle) {
    return onScope<uint8_t>(__func__, handle, Args::array(),
                            [](Oscilloscope& o, int32_t&) { return o.resolution(); });
}

} // extern "C"
