#include "instrument/library.h"

#include "instrument/checked_call.h"

#include <lumvex/hw.h>

namespace Lumvex::Hardware {

// Neither the start nor the finish is checked: a failed start shows at the first call after it.
Library::Library() {
    lumvex_hw_init();
}

Library::~Library() {
    lumvex_hw_fini();
}

void Library::updateDeviceList() const {
    checkedCall(lumvex_hw_devicelist_update);
}

std::uint32_t Library::deviceCount() const {
    return checkedCall(lumvex_hw_devicelist_get_count);
}

DeviceListItem Library::deviceListItem(std::uint32_t index) const {
    return DeviceListItem(checkedCall(lumvex_hw_devicelist_get_item_by_index, index));
}

} // namespace Lumvex::Hardware
