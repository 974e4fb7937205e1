#pragma once

#include "handle/owned_handle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lumvex::Hardware {

struct HardwareHandleTraits {
    using Handle = std::uint32_t;
    // 0 is the library itself, never an object of its own to close.
    static constexpr Handle empty = 0;
    static void close(Handle handle) noexcept;
};

using HardwareHandle = quellrec::handle::OwnedHandle<HardwareHandleTraits>;

// Owner of one library handle: closes it exactly once, when deleted.
class Object {
public:
    explicit Object(std::uint32_t handle);
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t handle() const noexcept { return handle_.get(); }

private:
    HardwareHandle handle_;
};

// Fixed list of sub-objects, in index order. The items own nothing in the
// library; deleting the list deletes them.
template <class T>
class ObjectList {
public:
    using Item = T;

    ObjectList() = default;
    virtual ~ObjectList() {
        for (std::unique_ptr<T>& item : items) {
            item.reset();
        }
    }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    std::vector<std::unique_ptr<T>> items;
};

struct TriggerInput {
    std::uint32_t handle = 0; // the device's handle
    std::uint16_t index = 0;
};

struct TriggerOutput {
    std::uint32_t handle = 0; // the device's handle
    std::uint16_t index = 0;
};

class TriggerInputs : public ObjectList<TriggerInput> {
public:
    std::uint32_t handle = 0;
};

class TriggerOutputs : public ObjectList<TriggerOutput> {
public:
    std::uint32_t handle = 0;
};

// One level, hysteresis or time of a channel trigger (`index` 0 for the first, 1 for the
// second); `Kind` only keeps the three apart as types.
template <class Kind>
struct OscilloscopeChannelTriggerItem {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::uint32_t index = 0;
};

// The two items of one kind of a channel trigger.
template <class Item>
class OscilloscopeChannelTriggerItems : public ObjectList<Item> {
public:
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
};

using OscilloscopeChannelTriggerLevel = OscilloscopeChannelTriggerItem<struct TriggerLevelKind>;
using OscilloscopeChannelTriggerHysteresis =
    OscilloscopeChannelTriggerItem<struct TriggerHysteresisKind>;
using OscilloscopeChannelTriggerTime = OscilloscopeChannelTriggerItem<struct TriggerTimeKind>;
using OscilloscopeChannelTriggerLevels =
    OscilloscopeChannelTriggerItems<OscilloscopeChannelTriggerLevel>;
using OscilloscopeChannelTriggerHystereses =
    OscilloscopeChannelTriggerItems<OscilloscopeChannelTriggerHysteresis>;
using OscilloscopeChannelTriggerTimes =
    OscilloscopeChannelTriggerItems<OscilloscopeChannelTriggerTime>;

// Always two levels, hystereses and times, whatever the instrument supports:
// how many are usable is asked of the library when they are set.
struct OscilloscopeChannelTrigger {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    OscilloscopeChannelTriggerLevels levels;
    OscilloscopeChannelTriggerHystereses hystereses;
    OscilloscopeChannelTriggerTimes times;
};

// Its queries are checked: a failed one raises its status exception.
struct OscilloscopeChannel {
    std::uint32_t dataRawType() const;
    bool enabled() const;
    double dataValueMin() const;
    double dataValueMax() const;
    std::int64_t dataRawValueMin() const;
    std::int64_t dataRawValueZero() const;
    std::int64_t dataRawValueMax() const;

    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::unique_ptr<OscilloscopeChannelTrigger> trigger; // null: the channel has no trigger
};

// The oscilloscope-wide trigger operations (time-out, delay) go through it.
struct OscilloscopeTrigger {
    std::uint32_t handle = 0; // the oscilloscope's handle
};

class Generator;
class Oscilloscope;

// The device types an entry of the device list can be opened as.
enum class DeviceType : std::uint32_t { oscilloscope = 1, generator = 2 };

// An entry of the library's device list. Every call is checked: a failed one raises its
// status exception.
class DeviceListItem : public Object {
public:
    explicit DeviceListItem(std::uint32_t handle);

    bool canOpen(DeviceType type) const;
    // The opened instrument owns its handle from the start; the entry may go first.
    std::unique_ptr<Generator> openGenerator() const;
    std::unique_ptr<Oscilloscope> openOscilloscope() const;
};

// An opened instrument with its trigger inputs and outputs, listed once when
// it is opened. The members are destroyed outputs first, then inputs, then
// the handle is closed. The name and the serial number are checked calls.
class Device : public Object {
public:
    std::string name() const;
    bool readIoFlag() const;
    std::uint32_t serialNumber() const;

    TriggerInputs triggerInputs;
    TriggerOutputs triggerOutputs;

protected:
    explicit Device(std::uint32_t handle);
};

class Generator : public Device {
public:
    explicit Generator(std::uint32_t handle);
};

// Destroyed trigger first, then the channels (each with its trigger), then
// the device part. Its measurement calls are checked: a failed one raises its
// status exception.
class Oscilloscope : public Device {
public:
    // The bit of measureModes() for block measurements.
    static constexpr std::uint32_t measureModeBlock = 2;

    explicit Oscilloscope(std::uint32_t handle);

    std::uint32_t measureModes() const;
    void start() const;
    void stop() const;
    bool isDataReady() const;
    // Reads `count` samples from `first` on into one buffer per channel; returns the number
    // of samples read per channel.
    std::uint64_t readRawData(void** buffers, std::uint16_t channelCount, std::uint64_t first,
                              std::uint64_t count) const;
    std::uint64_t recordLength() const;
    double sampleRate() const;
    std::uint8_t resolution() const;

    ObjectList<OscilloscopeChannel> channels;
    std::unique_ptr<OscilloscopeTrigger> trigger; // null: the instrument has no trigger
};

// Sets the library-wide I/O flag (handle 0, I/O code 65537).
void setLibraryIoFlag(bool value);

} // namespace Lumvex::Hardware
