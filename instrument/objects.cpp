#include "instrument/objects.h"

#include "instrument/checked_call.h"

#include <lumvex/hw.h>

#include <cstring>
#include <string>
#include <vector>

namespace Lumvex::Hardware {

namespace {

constexpr std::uint32_t deviceIoFlagCode = 262158;
constexpr std::uint32_t libraryIoFlagCode = 65537;

// Object I/O reports failure through its result only, not the last status.
void objectIo(std::uint32_t handle, std::uint32_t code, const void* in, std::uint32_t inSize,
              void* out, std::uint32_t* outSize) {
    if (!lumvex_hw_object_io(handle, code, in, inSize, out, outSize)) {
        throw std::runtime_error("lumvex_hw_object_io " + std::to_string(code) + " failed");
    }
}

template <class List>
void addIndexedItems(List& list, std::uint32_t handle, std::uint16_t count) {
    list.handle = handle;
    for (std::uint16_t index = 0; index < count; ++index) {
        list.items.push_back(std::make_unique<typename List::Item>(handle, index));
    }
}

// The two items of a channel-trigger level, hysteresis or time list.
template <class List>
void addTriggerPair(List& list, std::uint32_t handle, std::uint16_t channel) {
    list.handle = handle;
    list.channel = channel;
    for (std::uint32_t index = 0; index < 2; ++index) {
        list.items.push_back(std::make_unique<typename List::Item>(handle, channel, index));
    }
}

std::unique_ptr<OscilloscopeChannel> makeChannel(std::uint32_t handle, std::uint16_t channel) {
    auto item = std::make_unique<OscilloscopeChannel>(handle, channel);
    if (lumvex_hw_oscilloscope_channel_has_trigger(handle, channel)) {
        item->trigger = std::make_unique<OscilloscopeChannelTrigger>(handle, channel);
        addTriggerPair(item->trigger->levels, handle, channel);
        addTriggerPair(item->trigger->hystereses, handle, channel);
        addTriggerPair(item->trigger->times, handle, channel);
    }
    return item;
}

} // namespace

static_assert(static_cast<std::uint32_t>(DeviceType::oscilloscope) ==
              LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE);
static_assert(static_cast<std::uint32_t>(DeviceType::generator) == LUMVEX_HW_DEVICETYPE_GENERATOR);
static_assert(Oscilloscope::measureModeBlock == LUMVEX_HW_MEASUREMODE_BLOCK);

void HardwareHandleTraits::close(Handle handle) noexcept {
    // The outcome of closing is of no use to anyone here.
    lumvex_hw_object_close(handle);
}

Object::Object(std::uint32_t handle) : handle_(handle) {}

DeviceListItem::DeviceListItem(std::uint32_t handle) : Object(handle) {}

bool DeviceListItem::canOpen(DeviceType type) const {
    return checkedCall(lumvex_hw_devicelistitem_can_open, handle(),
                       static_cast<std::uint32_t>(type));
}

std::unique_ptr<Generator> DeviceListItem::openGenerator() const {
    return std::make_unique<Generator>(
        checkedCall(lumvex_hw_devicelistitem_open_generator, handle()));
}

std::unique_ptr<Oscilloscope> DeviceListItem::openOscilloscope() const {
    return std::make_unique<Oscilloscope>(
        checkedCall(lumvex_hw_devicelistitem_open_oscilloscope, handle()));
}

// The count queries build the object model only; their status is not
// checked, a failing one simply gives fewer items.
Device::Device(std::uint32_t handle) : Object(handle) {
    addIndexedItems(triggerInputs, handle, lumvex_hw_device_trigger_get_input_count(handle));
    addIndexedItems(triggerOutputs, handle, lumvex_hw_device_trigger_get_output_count(handle));
}

std::string Device::name() const {
    const std::uint32_t length = checkedCall(lumvex_hw_device_get_name, handle(), nullptr, 0u);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    checkedCall(lumvex_hw_device_get_name, handle(), buffer.data(), length + 1);
    // Bounded by the buffer even if the library left no terminating zero.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool Device::readIoFlag() const {
    unsigned char flag = 0;
    std::uint32_t size = 1;
    objectIo(handle(), deviceIoFlagCode, nullptr, 0, &flag, &size);
    return flag != 0;
}

std::uint32_t Device::serialNumber() const {
    return checkedCall(lumvex_hw_device_get_serial_number, handle());
}

Generator::Generator(std::uint32_t handle) : Device(handle) {}

Oscilloscope::Oscilloscope(std::uint32_t handle) : Device(handle) {
    const std::uint16_t count = lumvex_hw_oscilloscope_get_channel_count(handle);
    for (std::uint16_t channel = 0; channel < count; ++channel) {
        channels.items.push_back(makeChannel(handle, channel));
    }
    if (lumvex_hw_oscilloscope_has_trigger(handle)) {
        trigger = std::make_unique<OscilloscopeTrigger>(handle);
    }
}

std::uint32_t Oscilloscope::measureModes() const {
    return checkedCall(lumvex_hw_oscilloscope_get_measure_modes, handle());
}

void Oscilloscope::start() const {
    checkedCall(lumvex_hw_oscilloscope_start, handle());
}

void Oscilloscope::stop() const {
    checkedCall(lumvex_hw_oscilloscope_stop, handle());
}

bool Oscilloscope::isDataReady() const {
    return checkedCall(lumvex_hw_oscilloscope_is_data_ready, handle());
}

std::uint64_t Oscilloscope::readRawData(void** buffers, std::uint16_t channelCount,
                                        std::uint64_t first, std::uint64_t count) const {
    return checkedCall(lumvex_hw_oscilloscope_get_data_raw, handle(), buffers, channelCount, first,
                       count);
}

std::uint64_t Oscilloscope::recordLength() const {
    return checkedCall(lumvex_hw_oscilloscope_get_record_length, handle());
}

double Oscilloscope::sampleRate() const {
    return checkedCall(lumvex_hw_oscilloscope_get_sample_rate, handle());
}

std::uint8_t Oscilloscope::resolution() const {
    return checkedCall(lumvex_hw_oscilloscope_get_resolution, handle());
}

std::uint32_t OscilloscopeChannel::dataRawType() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_raw_type, handle, channel);
}

bool OscilloscopeChannel::enabled() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_enabled, handle, channel);
}

double OscilloscopeChannel::dataValueMin() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_value_min, handle, channel);
}

double OscilloscopeChannel::dataValueMax() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_value_max, handle, channel);
}

std::int64_t OscilloscopeChannel::dataRawValueMin() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_raw_value_min, handle, channel);
}

std::int64_t OscilloscopeChannel::dataRawValueZero() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_raw_value_zero, handle, channel);
}

std::int64_t OscilloscopeChannel::dataRawValueMax() const {
    return checkedCall(lumvex_hw_oscilloscope_channel_get_data_raw_value_max, handle, channel);
}

void setLibraryIoFlag(bool value) {
    const unsigned char flag = value ? 1 : 0;
    objectIo(0, libraryIoFlagCode, &flag, 1, nullptr, nullptr);
}

} // namespace Lumvex::Hardware
