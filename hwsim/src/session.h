#pragma once

#include "departures.h"
#include "devices.h"
#include "fault_table.h"
#include "night_clock.h"
#include "scenario.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace hwsim {

enum class HandleKind { Item, Oscilloscope, Generator };

// Everything between lumvex_hw_init and lumvex_hw_fini: the instruments of the
// scenario, the device list and the handles given out.
class Session {
public:
    explicit Session(const Scenario& scenario);
    // The oscilloscopes hold on to the session's clock.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void updateDeviceList();
    std::uint32_t deviceCount() const;
    std::uint32_t itemByIndex(std::uint32_t index);
    bool canOpen(std::uint32_t item, std::uint32_t deviceType);
    std::uint32_t open(std::uint32_t item, DeviceType type);
    void close(std::uint32_t handle);

    // The serial of the device a handle (open or closed) belongs to.
    std::optional<std::uint32_t> serialOf(std::uint32_t handle) const;
    // The device behind an open device-list item or opened device.
    Device& itemOrDevice(std::uint32_t handle);
    // The device behind an opened device handle.
    Device& device(std::uint32_t handle);
    Oscilloscope& oscilloscope(std::uint32_t handle);
    Generator& generator(std::uint32_t handle);

    std::uint64_t openHandles() const;

    FaultTable faults;
    std::uint8_t libraryIoFlag = 0;

private:
    struct HandleEntry {
        HandleKind kind;
        std::size_t device;
        bool open;
        std::size_t departures; // of its device, begun when the handle was given out
    };
    // An open handle, also one whose device has gone since.
    const HandleEntry& entry(std::uint32_t handle) const;
    // An open handle whose device is there: as when it was given out, not unplugged since.
    const HandleEntry& liveEntry(std::uint32_t handle) const;
    bool gone(const HandleEntry& e) const;
    Presence presence(std::size_t device) const;
    std::uint32_t issue(HandleKind kind, std::size_t device);

    NightClock clock_;
    std::vector<std::unique_ptr<Device>> devices_;
    // Per device: the departures it has been opened after.
    std::vector<std::size_t> departuresSeen_;
    std::uint64_t attachAfterUpdates_;
    std::uint64_t updates_ = 0;
    // The devices the latest update found, in scenario order.
    std::vector<std::size_t> listed_;
    std::map<std::uint32_t, HandleEntry> handles_;
    std::uint32_t nextHandle_ = 1;
};

} // namespace hwsim
