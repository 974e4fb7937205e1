// The generator functions of the C interface.
#include "library.h"

#include <lumvex/hw.h>

using hwsim::Args;
using hwsim::Generator;

namespace {

template <class R, class F>
R onGenerator(const char* function, lumvex_hw_handle handle, const Args& args, F&& f) {
    return hwsim::Library::instance().call<R>(
        function, handle, args,
        [&](hwsim::Session& s, int32_t& status) { return f(s.generator(handle), status); });
}

} // namespace

extern "C" {

void lumvex_hw_generator_start(lumvex_hw_handle handle) {
    onGenerator<void>(__func__, handle, Args::array(), [](Generator& g, int32_t&) { g.start(); });
}

void lumvex_hw_generator_stop(lumvex_hw_handle handle) {
    onGenerator<void>(__func__, handle, Args::array(), [](Generator& g, int32_t&) { g.stop(); });
}

bool lumvex_hw_generator_set_output_enable(lumvex_hw_handle handle, bool enable) {
    return onGenerator<bool>(__func__, handle, Args::array({enable}),
                             [&](Generator& g, int32_t&) { return g.setOutputEnable(enable); });
}

uint32_t lumvex_hw_generator_set_signal_type(lumvex_hw_handle handle, uint32_t signal_type) {
    return onGenerator<uint32_t>(
        __func__, handle, Args::array({signal_type}),
        [&](Generator& g, int32_t&) { return g.setSignalType(signal_type); });
}

uint32_t lumvex_hw_generator_get_data_raw_type(lumvex_hw_handle handle) {
    return onGenerator<uint32_t>(__func__, handle, Args::array(),
                                 [](Generator& g, int32_t&) { return g.dataRawType(); });
}

void lumvex_hw_generator_set_data_raw(lumvex_hw_handle handle, const void* buffer,
                                      uint64_t sample_count) {
    onGenerator<void>(__func__, handle, Args::array({sample_count}),
                      [&](Generator& g, int32_t&) { g.setDataRaw(buffer, sample_count); });
}

bool lumvex_hw_generator_set_output_invert(lumvex_hw_handle handle, bool invert) {
    return onGenerator<bool>(__func__, handle, Args::array({invert}),
                             [&](Generator& g, int32_t&) { return g.setOutputInvert(invert); });
}

uint32_t lumvex_hw_generator_set_frequency_mode(lumvex_hw_handle handle, uint32_t mode) {
    return onGenerator<uint32_t>(__func__, handle, Args::array({mode}),
                                 [&](Generator& g, int32_t&) { return g.setFrequencyMode(mode); });
}

double lumvex_hw_generator_set_frequency(lumvex_hw_handle handle, double frequency) {
    return onGenerator<double>(__func__, handle, Args::array({frequency}),
                               [&](Generator& g, int32_t&) { return g.setFrequency(frequency); });
}

double lumvex_hw_generator_set_amplitude(lumvex_hw_handle handle, double amplitude) {
    return onGenerator<double>(__func__, handle, Args::array({amplitude}),
                               [&](Generator& g, int32_t&) { return g.setAmplitude(amplitude); });
}

double lumvex_hw_generator_set_offset(lumvex_hw_handle handle, double offset) {
    return onGenerator<double>(__func__, handle, Args::array({offset}),
                               [&](Generator& g, int32_t&) { return g.setOffset(offset); });
}

double lumvex_hw_generator_set_symmetry(lumvex_hw_handle handle, double symmetry) {
    return onGenerator<double>(__func__, handle, Args::array({symmetry}),
                               [&](Generator& g, int32_t&) { return g.setSymmetry(symmetry); });
}

double lumvex_hw_generator_set_phase(lumvex_hw_handle handle, double phase) {
    return onGenerator<double>(__func__, handle, Args::array({phase}),
                               [&](Generator& g, int32_t&) { return g.setPhase(phase); });
}

double lumvex_hw_generator_set_width(lumvex_hw_handle handle, double width) {
    return onGenerator<double>(__func__, handle, Args::array({width}),
                               [&](Generator& g, int32_t&) { return g.setWidth(width); });
}

double lumvex_hw_generator_set_leading_edge_time(lumvex_hw_handle handle, double seconds) {
    return onGenerator<double>(
        __func__, handle, Args::array({seconds}),
        [&](Generator& g, int32_t&) { return g.setLeadingEdgeTime(seconds); });
}

double lumvex_hw_generator_set_trailing_edge_time(lumvex_hw_handle handle, double seconds) {
    return onGenerator<double>(
        __func__, handle, Args::array({seconds}),
        [&](Generator& g, int32_t&) { return g.setTrailingEdgeTime(seconds); });
}

uint64_t lumvex_hw_generator_set_mode(lumvex_hw_handle handle, uint64_t mode) {
    return onGenerator<uint64_t>(__func__, handle, Args::array({mode}),
                                 [&](Generator& g, int32_t&) { return g.setMode(mode); });
}

uint64_t lumvex_hw_generator_set_burst_count(lumvex_hw_handle handle, uint64_t count) {
    return onGenerator<uint64_t>(__func__, handle, Args::array({count}),
                                 [&](Generator& g, int32_t&) { return g.setBurstCount(count); });
}

uint64_t lumvex_hw_generator_set_burst_sample_count(lumvex_hw_handle handle, uint64_t count) {
    return onGenerator<uint64_t>(
        __func__, handle, Args::array({count}),
        [&](Generator& g, int32_t&) { return g.setBurstSampleCount(count); });
}

} // extern "C"
