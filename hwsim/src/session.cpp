/*
 * Keeps the simulated instruments, the device list and the table of handles through which callers
 * reach both. An update rebuilds the list, an index into it yields an item handle, and opening
 * that item yields a second handle for the instrument itself. Handles refer to devices by their
 * place in the scenario, and lookups check the handle first, then whether its device has left
 * since, then its kind. Failures are thrown as StatusError.
 */
#include "session.h"

#include "status_codes.h"

#include <lumvex/hw.h>

#include <limits>

namespace hwsim {

Session::Session(const Scenario& scenario)
    : faults(scenario.faults), clock_(scenario.clock), departuresSeen_(scenario.devices.size(), 0),
      attachAfterUpdates_(scenario.attachAfterUpdates) {
    // Sized up front because two passes fill it out of order: slot i must stay scenario device i,
    // the index that handles_, listed_ and departuresSeen_ share.
    devices_.resize(scenario.devices.size());
    // Generators first: oscilloscope channels may show the first generator's output.
    const Generator* firstGenerator = nullptr;
    for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
        if (scenario.devices[i].type == DeviceType::Generator) {
            auto g = std::make_unique<Generator>(scenario.devices[i]);
            // Stays null when the scenario has no generator. The raw pointer survives the move
            // below, which transfers ownership without relocating the Generator.
            if (firstGenerator == nullptr) {
                firstGenerator = g.get();
            }
            devices_[i] = std::move(g);
        }
    }
    for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
        if (scenario.devices[i].type == DeviceType::Oscilloscope) {
            devices_[i] =
                std::make_unique<Oscilloscope>(scenario.devices[i], firstGenerator, clock_);
        }
    }
}

Presence Session::presence(std::size_t device) const {
    const auto& departures = devices_[device]->departures();
    // Most devices never leave: no clock is read for them.
    return departures.empty() ? Presence{} : presenceAt(departures, clock_.now());
}

void Session::updateDeviceList() {
    // The count stops at its maximum; wrapping to 0 could make the attached devices vanish from
    // the list again.
    if (updates_ < std::numeric_limits<std::uint64_t>::max()) {
        ++updates_;
    }
    listed_.clear();
    // With attachAfterUpdates_ at 2, updates 1 and 2 leave the list empty and the third is the
    // first that can fill it.
    if (updates_ > attachAfterUpdates_) {
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (presence(i).present) {
                listed_.push_back(i);
            }
        }
    }
}

std::uint32_t Session::deviceCount() const {
    return static_cast<std::uint32_t>(listed_.size());
}

std::uint32_t Session::issue(HandleKind kind, std::size_t device) {
    // Handles start at 1, so the counter reaches 0 only by wrapping after 4294967295. Numbers are
    // never reused, so a stale handle can't come to mean another device.
    if (nextHandle_ == 0) { // every 32-bit value given out once: nothing left
        throw StatusError(status::unsuccessful);
    }
    const std::uint32_t handle = nextHandle_++;
    handles_.emplace(handle, HandleEntry{kind, device, true, presence(device).departuresBegun});
    return handle;
}

std::uint32_t Session::itemByIndex(std::uint32_t index) {
    if (index >= deviceCount()) {
        throw StatusError(status::invalidIndex);
    }
    return issue(HandleKind::Item, listed_[index]);
}

// Tells a number never given out (invalidHandle) from a handle already closed (objectGone).
const Session::HandleEntry& Session::entry(std::uint32_t handle) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        throw StatusError(status::invalidHandle);
    }
    if (!it->second.open) {
        throw StatusError(status::objectGone);
    }
    return it->second;
}

bool Session::gone(const HandleEntry& e) const {
    const Presence p = presence(e.device);
    // Being present isn't enough: a handle issued at 0 departures stays gone once the device has
    // left and returned (1 > 0), while one issued after the return records 1 and works.
    return !p.present || p.departuresBegun > e.departures;
}

const Session::HandleEntry& Session::liveEntry(std::uint32_t handle) const {
    const HandleEntry& e = entry(handle);
    if (gone(e)) {
        throw StatusError(status::objectGone);
    }
    return e;
}

bool Session::canOpen(std::uint32_t item, std::uint32_t deviceType) {
    const HandleEntry& e = liveEntry(item);
    if (e.kind != HandleKind::Item) {
        throw StatusError(status::invalidHandle);
    }
    const Device& d = *devices_[e.device];
    const std::uint32_t type = d.type() == DeviceType::Oscilloscope
                                   ? LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE
                                   : LUMVEX_HW_DEVICETYPE_GENERATOR;
    // A wrong type is just false here, whereas open() throws invalidDeviceType for it.
    return d.canOpen() && type == deviceType;
}

std::uint32_t Session::open(std::uint32_t item, DeviceType type) {
    const HandleEntry& e = liveEntry(item);
    if (e.kind != HandleKind::Item) {
        throw StatusError(status::invalidHandle);
    }
    const Device& d = *devices_[e.device];
    if (d.type() != type) {
        throw StatusError(status::invalidDeviceType);
    }
    if (!d.canOpen()) {
        throw StatusError(status::notAvailable);
    }
    // Back after a departure: what it was measuring went with it.
    const std::size_t departures = presence(e.device).departuresBegun;
    // Remembered per device, so one departure discards a measurement once: a second open after the
    // same departure leaves alone what was started since.
    if (departures > departuresSeen_[e.device]) {
        departuresSeen_[e.device] = departures;
        if (type == DeviceType::Oscilloscope) {
            static_cast<Oscilloscope&>(*devices_[e.device]).loseMeasurement();
        }
    }
    return issue(type == DeviceType::Oscilloscope ? HandleKind::Oscilloscope
                                                  : HandleKind::Generator,
                 e.device);
}

// A handle whose device has gone can still be closed, as a program that lost an instrument
// must be able to free it; it no longer reaches the instrument, though.
void Session::close(std::uint32_t handle) {
    const HandleEntry& e = entry(handle);
    // The instrument is shared by all its handles, so closing a stale one must not stop a
    // measurement started through a newer one.
    if (e.kind == HandleKind::Oscilloscope && !gone(e)) {
        static_cast<Oscilloscope&>(*devices_[e.device]).stop();
    }
    // The entry is marked, not erased, so serialOf() still finds it and later use reports
    // objectGone.
    handles_.at(handle).open = false;
}

std::optional<std::uint32_t> Session::serialOf(std::uint32_t handle) const {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        return std::nullopt;
    }
    return devices_[it->second.device]->serial();
}

Device& Session::itemOrDevice(std::uint32_t handle) {
    return *devices_[liveEntry(handle).device];
}

Device& Session::device(std::uint32_t handle) {
    const HandleEntry& e = liveEntry(handle);
    if (e.kind == HandleKind::Item) {
        throw StatusError(status::invalidHandle);
    }
    return *devices_[e.device];
}

Oscilloscope& Session::oscilloscope(std::uint32_t handle) {
    const HandleEntry& e = liveEntry(handle);
    if (e.kind != HandleKind::Oscilloscope) {
        throw StatusError(status::invalidHandle);
    }
    // The cast holds because open() issues this kind only after matching the device's type.
    return static_cast<Oscilloscope&>(*devices_[e.device]);
}

Generator& Session::generator(std::uint32_t handle) {
    const HandleEntry& e = liveEntry(handle);
    if (e.kind != HandleKind::Generator) {
        throw StatusError(status::invalidHandle);
    }
    return static_cast<Generator&>(*devices_[e.device]);
}

// Counts open items as well as opened devices, including those whose device has gone, since these
// still need closing.
std::uint64_t Session::openHandles() const {
    std::uint64_t n = 0;
    for (const auto& [handle, e] : handles_) {
        n += e.open ? 1 : 0;
    }
    return n;
}

} // namespace hwsim
