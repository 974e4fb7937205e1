/*
 * Answers, for the name of a C function, whether it can be given a fault and what kind of value it
 * returns. The answer comes from a constant table that pairs each name with its kind, searched
 * from the top by one lookup function. The table is private to this file, so other code reaches it
 * only through that lookup. Nothing here changes at run time, so calls need no lock and no set-up,
 * and their order does not matter.
 */
#include "function_table.h"

#include <algorithm>
#include <array>

namespace hwsim {
namespace {

// One row of the table. It stays a plain aggregate of constant-friendly types so that the whole
// table can be constexpr. The array takes its size from its initialisers, so a new row needs no
// count adjusted elsewhere.
struct Entry {
    // A view, not a copy: it must refer to text that outlives the table, as the string literals in
    // the rows do.
    std::string_view name;
    // Has to be written out in each row. A row that left it off would still compile and get the
    // enum's zero value, which is Void, so a function that returns a number would pass for one
    // that returns nothing.
    ReturnKind kind;
};

// Every C function of the library that can be traced and given a fault.
constexpr std::array functionTable{
    Entry{"lumvex_hw_init", ReturnKind::Void},
    Entry{"lumvex_hw_fini", ReturnKind::Void},
    Entry{"lumvex_hw_object_close", ReturnKind::Void},
    Entry{"lumvex_hw_object_io", ReturnKind::Bool},
    Entry{"lumvex_hw_devicelist_update", ReturnKind::Void},
    Entry{"lumvex_hw_devicelist_get_count", ReturnKind::U32},
    Entry{"lumvex_hw_devicelist_get_item_by_index", ReturnKind::U32},
    Entry{"lumvex_hw_devicelistitem_can_open", ReturnKind::Bool},
    Entry{"lumvex_hw_devicelistitem_open_oscilloscope", ReturnKind::U32},
    Entry{"lumvex_hw_devicelistitem_open_generator", ReturnKind::U32},
    Entry{"lumvex_hw_device_get_name", ReturnKind::U32},
    Entry{"lumvex_hw_device_get_serial_number", ReturnKind::U32},
    Entry{"lumvex_hw_device_trigger_get_input_count", ReturnKind::U16},
    Entry{"lumvex_hw_device_trigger_get_output_count", ReturnKind::U16},
    Entry{"lumvex_hw_device_trigger_input_get_id", ReturnKind::U32},
    Entry{"lumvex_hw_device_trigger_input_set_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_device_trigger_input_set_kind", ReturnKind::U64},
    Entry{"lumvex_hw_device_trigger_output_get_id", ReturnKind::U32},
    Entry{"lumvex_hw_device_trigger_output_set_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_device_trigger_output_set_event", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_get_channel_count", ReturnKind::U16},
    Entry{"lumvex_hw_oscilloscope_has_trigger", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_get_measure_modes", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_set_measure_mode", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_set_clock_source", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_set_clock_source_frequency", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_set_clock_output", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_set_clock_output_frequency", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_set_auto_resolution_mode", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_set_resolution", ReturnKind::U8},
    Entry{"lumvex_hw_oscilloscope_set_sample_rate", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_set_record_length", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_set_pre_sample_ratio", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_set_presamples_valid", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_trigger_set_timeout", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_trigger_set_delay", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_start", ReturnKind::Void},
    Entry{"lumvex_hw_oscilloscope_stop", ReturnKind::Void},
    Entry{"lumvex_hw_oscilloscope_is_data_ready", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_get_data_raw", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_get_record_length", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_get_sample_rate", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_get_resolution", ReturnKind::U8},
    Entry{"lumvex_hw_oscilloscope_channel_has_trigger", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_set_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_get_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_set_coupling", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_channel_set_range", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_set_auto_ranging", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_set_bandwidth", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_set_safeground_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_set_safeground_threshold", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_get_safeground_threshold_max", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_raw_type", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_value_min", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_value_max", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_raw_value_min", ReturnKind::I64},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_raw_value_zero", ReturnKind::I64},
    Entry{"lumvex_hw_oscilloscope_channel_get_data_raw_value_max", ReturnKind::I64},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_enabled", ReturnKind::Bool},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_kind", ReturnKind::U64},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_level_mode", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_level", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_hysteresis", ReturnKind::F64},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_get_conditions", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_condition", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_get_time_count", ReturnKind::U32},
    Entry{"lumvex_hw_oscilloscope_channel_trigger_set_time", ReturnKind::F64},
    Entry{"lumvex_hw_generator_start", ReturnKind::Void},
    Entry{"lumvex_hw_generator_stop", ReturnKind::Void},
    Entry{"lumvex_hw_generator_set_output_enable", ReturnKind::Bool},
    Entry{"lumvex_hw_generator_set_signal_type", ReturnKind::U32},
    Entry{"lumvex_hw_generator_get_data_raw_type", ReturnKind::U32},
    Entry{"lumvex_hw_generator_set_data_raw", ReturnKind::Void},
    Entry{"lumvex_hw_generator_set_output_invert", ReturnKind::Bool},
    Entry{"lumvex_hw_generator_set_frequency_mode", ReturnKind::U32},
    Entry{"lumvex_hw_generator_set_frequency", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_amplitude", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_offset", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_symmetry", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_phase", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_width", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_leading_edge_time", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_trailing_edge_time", ReturnKind::F64},
    Entry{"lumvex_hw_generator_set_mode", ReturnKind::U64},
    Entry{"lumvex_hw_generator_set_burst_count", ReturnKind::U64},
    Entry{"lumvex_hw_generator_set_burst_sample_count", ReturnKind::U64},
};

} // namespace

// Keeps two answers apart that are easily confused: Void means the function is known and returns
// nothing, while an empty optional means the name is not in the table. For example,
// "lumvex_hw_init" gives Void, "lumvex_hw_oscilloscope_set_resolution" gives U8, and a misspelt or
// empty name gives no value. Callers must therefore test the optional before they look at the
// kind.
std::optional<ReturnKind> findFunction(std::string_view name) {
    // Compares whole names, case included, so a name that begins another is not mistaken for it:
    // "lumvex_hw_oscilloscope_channel_trigger_set_level" passes over the earlier row ending in
    // "_set_level_mode" (U32) and finds its own (F64). The search is linear and needs no sorted
    // order, so rows can be grouped by subject. If a name were entered twice, the upper row would
    // win.
    auto it = std::find_if(functionTable.begin(), functionTable.end(),
                           [&](const Entry& e) { return e.name == name; });
    // The end iterator refers to no row, so this test must come before the kind is read through
    // it.
    if (it == functionTable.end()) {
        return std::nullopt;
    }
    return it->kind;
}

} // namespace hwsim
