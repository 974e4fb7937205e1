#pragma once

#include <lumvex/hw.h>

#include "testsupport/simulator_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

// Seconds from `start` until now, for calls that are meant to take their time.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the library on a scenario of the test's own, in a temporary directory of
// its own, with the trace switched on (start, startDemo, trace, ... of the session).
class SimTest : public ::testing::Test, protected quellrec::testsupport::SimulatorSession {
protected:
    // Updates the device list once and opens entry `index` as the given type;
    // the item is closed again.
    lumvex_hw_handle open(std::uint32_t index, std::uint32_t type) {
        if (lumvex_hw_devicelist_get_count() == 0) {
            lumvex_hw_devicelist_update();
        }
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(index);
        const lumvex_hw_handle handle = type == LUMVEX_HW_DEVICETYPE_OSCILLOSCOPE
                                            ? lumvex_hw_devicelistitem_open_oscilloscope(item)
                                            : lumvex_hw_devicelistitem_open_generator(item);
        lumvex_hw_object_close(item);
        return handle;
    }
};
