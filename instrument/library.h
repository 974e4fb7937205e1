#pragma once

#include "instrument/objects.h"

#include <cstdint>

namespace Lumvex::Hardware {

// The hardware library from its start to its finish: made once per run, so that every end
// after the start finishes it. The device list is reached through it; those calls are
// checked, a failed one raises its status exception.
class Library {
public:
    Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    void updateDeviceList() const;
    std::uint32_t deviceCount() const;
    // The entry at `index`, closed when the returned owner goes.
    DeviceListItem deviceListItem(std::uint32_t index) const;
};

} // namespace Lumvex::Hardware
