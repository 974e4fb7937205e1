#include "instrument/objects.h"

#include "instrument/exceptions.h"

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

Object::Object(std::uint32_t handle) : handle(handle) {}

Object::~Object() {
    // The outcome of closing is of no use to anyone here.
    lumvex_hw_object_close(handle);
}

DeviceListItem::DeviceListItem(std::uint32_t handle) : Object(handle) {}

// The count queries build the object model only; their status is not
// checked, a failing one simply gives fewer items.
Device::Device(std::uint32_t handle) : Object(handle) {
    addIndexedItems(triggerInputs, handle, lumvex_hw_device_trigger_get_input_count(handle));
    addIndexedItems(triggerOutputs, handle, lumvex_hw_device_trigger_get_output_count(handle));
}

std::string Device::name() const {
    const std::uint32_t length = lumvex_hw_device_get_name(handle, nullptr, 0);
    checkLastStatus();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    lumvex_hw_device_get_name(handle, buffer.data(), length + 1);
    checkLastStatus();
    // Bounded by the buffer even if the library left no terminating zero.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool Device::readIoFlag() const {
    unsigned char flag = 0;
    std::uint32_t size = 1;
    objectIo(handle, deviceIoFlagCode, nullptr, 0, &flag, &size);
    return flag != 0;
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

void setLibraryIoFlag(bool value) {
    const unsigned char flag = value ? 1 : 0;
    objectIo(0, libraryIoFlagCode, &flag, 1, nullptr, nullptr);
}

} // namespace Lumvex::Hardware
