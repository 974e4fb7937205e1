#pragma once

namespace quellrec::config::test {

// The calls configureGenerator makes, in their order, for a settings file that holds every
// generator field, a trigger input and a trigger output of the instrument's ids and a waveform
// of its raw type: the generator's configuration test expects them so, and a settings file
// that sets everything (the demo's) makes each of them.
inline constexpr const char* everyGeneratorCall[] = {
    "lumvex_hw_generator_stop",
    "lumvex_hw_device_trigger_input_get_id",
    "lumvex_hw_device_trigger_input_set_enabled",
    "lumvex_hw_device_trigger_output_get_id",
    "lumvex_hw_device_trigger_output_set_enabled",
    "lumvex_hw_device_trigger_output_set_event",
    "lumvex_hw_generator_set_output_enable",
    "lumvex_hw_generator_set_signal_type",
    "lumvex_hw_generator_get_data_raw_type",
    "lumvex_hw_generator_set_data_raw",
    "lumvex_hw_generator_set_output_invert",
    "lumvex_hw_generator_set_frequency_mode",
    "lumvex_hw_generator_set_frequency",
    "lumvex_hw_generator_set_amplitude",
    "lumvex_hw_generator_set_offset",
    "lumvex_hw_generator_set_symmetry",
    "lumvex_hw_generator_set_phase",
    "lumvex_hw_generator_set_width",
    "lumvex_hw_generator_set_leading_edge_time",
    "lumvex_hw_generator_set_trailing_edge_time",
    "lumvex_hw_generator_set_mode",
    "lumvex_hw_generator_set_burst_count",
    "lumvex_hw_generator_set_burst_sample_count",
    "lumvex_hw_generator_start",
};

} // namespace quellrec::config::test
