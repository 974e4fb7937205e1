/*
 * The instrument maker's hardware access library, as quellrec calls it.
 *
 * Objects are 32-bit handles; handle 0 is the library itself. No function
 * returns an error code: every call leaves a last status that
 * lumvex_hw_get_last_status() reads (0 success, 1 value clipped, other
 * positive values warnings, negative values errors).
 *
 * Setters return the value the instrument took, which may differ from the
 * value asked for.
 */
#ifndef LUMVEX_HW_H
#define LUMVEX_HW_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The benchmark opens an oscilloscope from a list item, closes the item and keeps using the
   oscilloscope's handle, so each handle stands for its own object and is closed on its own. */
typedef uint32_t lumvex_hw_handle;

/* Device types of lumvex_hw_devicelistitem_can_open. */
#define LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE 1u
/* Passed as `device_type` to ask whether a list item can be opened as a generator, before
   lumvex_hw_devicelistitem_open_generator() is called on it. */
#define LUMVEX_HW_DEVICETYPE_GENERATOR 2u

/* Raw sample types. */
#define LUMVEX_HW_DATARAWTYPE_INT16 2u
#define LUMVEX_HW_DATARAWTYPE_INT32 4u
#define LUMVEX_HW_DATARAWTYPE_INT64 8u
#define LUMVEX_HW_DATARAWTYPE_UINT8 16u
/* The codes are single bits, not sample widths, even though 2, 4 and 8 look like widths. UINT16
   has code 32 but takes 2 bytes per sample, and FLOAT64 has code 512 but takes 8. Code that sizes
   buffers has to map the code to a width. */
#define LUMVEX_HW_DATARAWTYPE_UINT16 32u
#define LUMVEX_HW_DATARAWTYPE_UINT32 64u
#define LUMVEX_HW_DATARAWTYPE_UINT64 128u
#define LUMVEX_HW_DATARAWTYPE_FLOAT32 256u
#define LUMVEX_HW_DATARAWTYPE_FLOAT64 512u

/* Measure mode mask bits. */
#define LUMVEX_HW_MEASUREMODE_STREAM 1u
/* With both bits set a mask reads 3, so test a mode with `&` rather than `==`. */
#define LUMVEX_HW_MEASUREMODE_BLOCK 2u

/* Statuses. */
#define LUMVEX_HW_STATUS_SUCCESS 0
/* Positive, so the call still took effect with an adjusted value. A caller that treats any nonzero
   status as failure also rejects clipped values; `< 0` picks out the errors alone. */
#define LUMVEX_HW_STATUS_VALUE_CLIPPED 1

/* Library */
void lumvex_hw_init(void);
/* Counterpart of lumvex_hw_init(). The benchmark calls the two in pairs, from the constructor and
   destructor of one object, and uses handles only in between. */
void lumvex_hw_fini(void);
/* Read it before making another call whose outcome also matters, because that call leaves its own
   status in place of this one. */
int32_t lumvex_hw_get_last_status(void);
const char* lumvex_hw_get_last_status_str(void);
/* Closing a list item does not close the device opened from it: the benchmark closes the item
   first and then starts, reads and configures the oscilloscope. */
void lumvex_hw_object_close(lumvex_hw_handle handle);
/* Nonzero result: success. `out_size` holds the buffer size before the call
 * and the byte count written after it. */
bool lumvex_hw_object_io(lumvex_hw_handle handle, uint32_t code, const void* in, uint32_t in_size,
                         void* out, uint32_t* out_size);

/* Device list */
void lumvex_hw_devicelist_update(void);
uint32_t lumvex_hw_devicelist_get_count(void);
/* Indexes start at 0. The benchmark calls lumvex_hw_devicelist_update() first, then fetches item
   0. The returned item is a handle that the caller closes with lumvex_hw_object_close(). */
lumvex_hw_handle lumvex_hw_devicelist_get_item_by_index(uint32_t index);
bool lumvex_hw_devicelistitem_can_open(lumvex_hw_handle item, uint32_t device_type);
/* The result is a new handle, which the oscilloscope and channel functions below take. Passing
   them the list item's handle instead would name a different object. */
lumvex_hw_handle lumvex_hw_devicelistitem_open_oscilloscope(lumvex_hw_handle item);
lumvex_hw_handle lumvex_hw_devicelistitem_open_generator(lumvex_hw_handle item);

/* Device */
/* Returns the length of the name without its terminating zero; a null buffer
 * only measures. At most `length` bytes are written, zero-terminated. */
uint32_t lumvex_hw_device_get_name(lumvex_hw_handle handle, char* buffer, uint32_t length);
uint32_t lumvex_hw_device_get_serial_number(lumvex_hw_handle handle);
uint16_t lumvex_hw_device_trigger_get_input_count(lumvex_hw_handle handle);
uint16_t lumvex_hw_device_trigger_get_output_count(lumvex_hw_handle handle);
/* Maps an index to an id. The setters below take the 16-bit index, not this 32-bit id; C would
   narrow an id passed there without an error. */
uint32_t lumvex_hw_device_trigger_input_get_id(lumvex_hw_handle handle, uint16_t input);
bool lumvex_hw_device_trigger_input_set_enabled(lumvex_hw_handle handle, uint16_t input,
                                                bool enable);
uint64_t lumvex_hw_device_trigger_input_set_kind(lumvex_hw_handle handle, uint16_t input,
                                                 uint64_t kind);
/* As with the inputs, the id only identifies the output, while the setters go on addressing it by
   its index. */
uint32_t lumvex_hw_device_trigger_output_get_id(lumvex_hw_handle handle, uint16_t output);
bool lumvex_hw_device_trigger_output_set_enabled(lumvex_hw_handle handle, uint16_t output,
                                                 bool enable);
uint64_t lumvex_hw_device_trigger_output_set_event(lumvex_hw_handle handle, uint16_t output,
                                                   uint64_t event);

/* Oscilloscope */
uint16_t lumvex_hw_oscilloscope_get_channel_count(lumvex_hw_handle handle);
bool lumvex_hw_oscilloscope_has_trigger(lumvex_hw_handle handle);
/* A mask of the LUMVEX_HW_MEASUREMODE_ bits, so one device may report several modes at once. */
uint32_t lumvex_hw_oscilloscope_get_measure_modes(lumvex_hw_handle handle);
/* Takes a mode rather than the whole mask from the getter. Compare the result with the request to
   learn whether the instrument took it. */
uint32_t lumvex_hw_oscilloscope_set_measure_mode(lumvex_hw_handle handle, uint32_t mode);
uint32_t lumvex_hw_oscilloscope_set_clock_source(lumvex_hw_handle handle, uint32_t source);
double lumvex_hw_oscilloscope_set_clock_source_frequency(lumvex_hw_handle handle, double frequency);
uint32_t lumvex_hw_oscilloscope_set_clock_output(lumvex_hw_handle handle, uint32_t output);
double lumvex_hw_oscilloscope_set_clock_output_frequency(lumvex_hw_handle handle, double frequency);
uint32_t lumvex_hw_oscilloscope_set_auto_resolution_mode(lumvex_hw_handle handle, uint32_t mode);
uint8_t lumvex_hw_oscilloscope_set_resolution(lumvex_hw_handle handle, uint8_t resolution);
/* Use the returned rate for time calculations, since it may not be the one requested. A record
   lasts its length divided by this rate: 10,000,000 samples last 10 s at 1e6 but 0.1 s at 1e8. */
double lumvex_hw_oscilloscope_set_sample_rate(lumvex_hw_handle handle, double sample_rate);
/* Counted in samples per channel, not in bytes and not summed over the channels. Size buffers from
   the returned length, which may differ from the requested one. */
uint64_t lumvex_hw_oscilloscope_set_record_length(lumvex_hw_handle handle, uint64_t record_length);
double lumvex_hw_oscilloscope_set_pre_sample_ratio(lumvex_hw_handle handle, double ratio);
bool lumvex_hw_oscilloscope_set_presamples_valid(lumvex_hw_handle handle, bool valid);
double lumvex_hw_oscilloscope_trigger_set_timeout(lumvex_hw_handle handle, double seconds);
double lumvex_hw_oscilloscope_trigger_set_delay(lumvex_hw_handle handle, double seconds);
void lumvex_hw_oscilloscope_start(lumvex_hw_handle handle);
void lumvex_hw_oscilloscope_stop(lumvex_hw_handle handle);
/* Checked between start and read: the benchmark starts the measurement, reads only if this is
   true, and gives up with "no data" otherwise. */
bool lumvex_hw_oscilloscope_is_data_ready(lumvex_hw_handle handle);
/* `buffers` holds one address per channel (null: the channel is skipped);
 * each receives `length` samples of the channel's raw type, starting at
 * sample `start` of the record. Returns the samples read per channel. */
uint64_t lumvex_hw_oscilloscope_get_data_raw(lumvex_hw_handle handle, void** buffers,
                                             uint16_t channel_count, uint64_t start,
                                             uint64_t length);
/* A buffer for a whole record needs this length times the width of the channel's raw type. For
   10,000,000 samples that is 20,000,000 bytes per channel as UINT16 and 80,000,000 as FLOAT64. */
uint64_t lumvex_hw_oscilloscope_get_record_length(lumvex_hw_handle handle);
double lumvex_hw_oscilloscope_get_sample_rate(lumvex_hw_handle handle);
uint8_t lumvex_hw_oscilloscope_get_resolution(lumvex_hw_handle handle);

/* Oscilloscope channel */
bool lumvex_hw_oscilloscope_channel_has_trigger(lumvex_hw_handle handle, uint16_t ch);
/* The result is the new state, not a success flag: switching a channel off returns false when it
   works. Only the last status tells success from failure, here and in the other boolean setters. */
bool lumvex_hw_oscilloscope_channel_set_enabled(lumvex_hw_handle handle, uint16_t ch, bool enable);
bool lumvex_hw_oscilloscope_channel_get_enabled(lumvex_hw_handle handle, uint16_t ch);
uint64_t lumvex_hw_oscilloscope_channel_set_coupling(lumvex_hw_handle handle, uint16_t ch,
                                                     uint64_t coupling);
double lumvex_hw_oscilloscope_channel_set_range(lumvex_hw_handle handle, uint16_t ch, double range);
bool lumvex_hw_oscilloscope_channel_set_auto_ranging(lumvex_hw_handle handle, uint16_t ch,
                                                     bool enable);
/* The simulator accepts only finite values above zero and keeps the previous bandwidth otherwise. */
double lumvex_hw_oscilloscope_channel_set_bandwidth(lumvex_hw_handle handle, uint16_t ch,
                                                    double bandwidth);
bool lumvex_hw_oscilloscope_channel_set_safeground_enabled(lumvex_hw_handle handle, uint16_t ch,
                                                           bool enable);
double lumvex_hw_oscilloscope_channel_set_safeground_threshold(lumvex_hw_handle handle, uint16_t ch,
                                                               double threshold);
double lumvex_hw_oscilloscope_channel_get_safeground_threshold_max(lumvex_hw_handle handle,
                                                                   uint16_t ch);
/* Asked per channel, because the raw type belongs to the channel. Two channels read in one call
   may need buffers of different sizes. */
uint32_t lumvex_hw_oscilloscope_channel_get_data_raw_type(lumvex_hw_handle handle, uint16_t ch);
double lumvex_hw_oscilloscope_channel_get_data_value_min(lumvex_hw_handle handle, uint16_t ch);
double lumvex_hw_oscilloscope_channel_get_data_value_max(lumvex_hw_handle handle, uint16_t ch);
/* Raw limits come back as signed 64-bit whole numbers whatever the raw type is, floating-point
   types included. The value limits above are doubles and describe the same channel scale. */
int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_min(lumvex_hw_handle handle, uint16_t ch);
int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_zero(lumvex_hw_handle handle,
                                                               uint16_t ch);
int64_t lumvex_hw_oscilloscope_channel_get_data_raw_value_max(lumvex_hw_handle handle, uint16_t ch);

/* Oscilloscope channel trigger */
bool lumvex_hw_oscilloscope_channel_trigger_set_enabled(lumvex_hw_handle handle, uint16_t ch,
                                                        bool enable);
/* Kinds are 64 bits wide, while level modes and conditions are 32. Keep a kind in a uint64_t, or
   its upper bits are lost. */
uint64_t lumvex_hw_oscilloscope_channel_trigger_set_kind(lumvex_hw_handle handle, uint16_t ch,
                                                         uint64_t kind);
uint32_t lumvex_hw_oscilloscope_channel_trigger_set_level_mode(lumvex_hw_handle handle, uint16_t ch,
                                                               uint32_t mode);
/* `index` is 0 or 1 in the simulator, and the level must be finite. The hysteresis below follows
   the same rules. */
double lumvex_hw_oscilloscope_channel_trigger_set_level(lumvex_hw_handle handle, uint16_t ch,
                                                        uint32_t index, double level);
double lumvex_hw_oscilloscope_channel_trigger_set_hysteresis(lumvex_hw_handle handle, uint16_t ch,
                                                             uint32_t index, double hysteresis);
uint32_t lumvex_hw_oscilloscope_channel_trigger_get_conditions(lumvex_hw_handle handle,
                                                               uint16_t ch);
uint32_t lumvex_hw_oscilloscope_channel_trigger_set_condition(lumvex_hw_handle handle, uint16_t ch,
                                                              uint32_t condition);
/* Tells how many times the channel's trigger currently has, and so which indexes make sense for
   the setter below. */
uint32_t lumvex_hw_oscilloscope_channel_trigger_get_time_count(lumvex_hw_handle handle,
                                                               uint16_t ch);
double lumvex_hw_oscilloscope_channel_trigger_set_time(lumvex_hw_handle handle, uint16_t ch,
                                                       uint32_t index, double seconds);

/* Generator */
void lumvex_hw_generator_start(lumvex_hw_handle handle);
void lumvex_hw_generator_stop(lumvex_hw_handle handle);
bool lumvex_hw_generator_set_output_enable(lumvex_hw_handle handle, bool enable);
uint32_t lumvex_hw_generator_set_signal_type(lumvex_hw_handle handle, uint32_t signal_type);
/* Ask for this before filling a buffer for lumvex_hw_generator_set_data_raw(), whose untyped
   pointer carries no element type. Its count is in samples: 1000 samples of UINT16 occupy 2000
   bytes. */
uint32_t lumvex_hw_generator_get_data_raw_type(lumvex_hw_handle handle);
/* `buffer` holds `sample_count` samples of the generator's raw type. */
void lumvex_hw_generator_set_data_raw(lumvex_hw_handle handle, const void* buffer,
                                      uint64_t sample_count);
bool lumvex_hw_generator_set_output_invert(lumvex_hw_handle handle, bool invert);
uint32_t lumvex_hw_generator_set_frequency_mode(lumvex_hw_handle handle, uint32_t mode);
double lumvex_hw_generator_set_frequency(lumvex_hw_handle handle, double frequency);
double lumvex_hw_generator_set_amplitude(lumvex_hw_handle handle, double amplitude);
double lumvex_hw_generator_set_offset(lumvex_hw_handle handle, double offset);
double lumvex_hw_generator_set_symmetry(lumvex_hw_handle handle, double symmetry);
double lumvex_hw_generator_set_phase(lumvex_hw_handle handle, double phase);
double lumvex_hw_generator_set_width(lumvex_hw_handle handle, double width);
double lumvex_hw_generator_set_leading_edge_time(lumvex_hw_handle handle, double seconds);
double lumvex_hw_generator_set_trailing_edge_time(lumvex_hw_handle handle, double seconds);
/* 64 bits wide, unlike the 32-bit signal type and frequency mode, so it must not pass through a
   uint32_t on its way here. */
uint64_t lumvex_hw_generator_set_mode(lumvex_hw_handle handle, uint64_t mode);
uint64_t lumvex_hw_generator_set_burst_count(lumvex_hw_handle handle, uint64_t count);
uint64_t lumvex_hw_generator_set_burst_sample_count(lumvex_hw_handle handle, uint64_t count);

#ifdef __cplusplus
}
#endif

#endif
