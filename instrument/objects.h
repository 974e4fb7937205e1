#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lumvex::Hardware {

// Owner of one library handle: closes it exactly once, when deleted.
class Object {
public:
    explicit Object(std::uint32_t handle);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t handle;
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

struct OscilloscopeChannelTriggerLevel {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::uint32_t index = 0;
};

struct OscilloscopeChannelTriggerHysteresis {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::uint32_t index = 0;
};

struct OscilloscopeChannelTriggerTime {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::uint32_t index = 0;
};

class OscilloscopeChannelTriggerLevels : public ObjectList<OscilloscopeChannelTriggerLevel> {
public:
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
};

class OscilloscopeChannelTriggerHystereses
    : public ObjectList<OscilloscopeChannelTriggerHysteresis> {
public:
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
};

class OscilloscopeChannelTriggerTimes : public ObjectList<OscilloscopeChannelTriggerTime> {
public:
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
};

// Always two levels, hystereses and times, whatever the instrument supports:
// how many are usable is asked of the library when they are set.
struct OscilloscopeChannelTrigger {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    OscilloscopeChannelTriggerLevels levels;
    OscilloscopeChannelTriggerHystereses hystereses;
    OscilloscopeChannelTriggerTimes times;
};

struct OscilloscopeChannel {
    std::uint32_t handle = 0;
    std::uint16_t channel = 0;
    std::unique_ptr<OscilloscopeChannelTrigger> trigger; // null: the channel has no trigger
};

// The oscilloscope-wide trigger operations (time-out, delay) go through it.
struct OscilloscopeTrigger {
    std::uint32_t handle = 0; // the oscilloscope's handle
};

// An entry of the library's device list.
class DeviceListItem : public Object {
public:
    explicit DeviceListItem(std::uint32_t handle);
};

// An opened instrument with its trigger inputs and outputs, listed once when
// it is opened. The members are destroyed outputs first, then inputs, then
// the handle is closed.
class Device : public Object {
public:
    std::string name() const;
    bool readIoFlag() const;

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
// the device part.
class Oscilloscope : public Device {
public:
    explicit Oscilloscope(std::uint32_t handle);

    ObjectList<OscilloscopeChannel> channels;
    std::unique_ptr<OscilloscopeTrigger> trigger; // null: the instrument has no trigger
};

// Sets the library-wide I/O flag (handle 0, I/O code 65537).
void setLibraryIoFlag(bool value);

} // namespace Lumvex::Hardware
