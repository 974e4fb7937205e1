/*
 * Lists the host's LEDs through libudev and picks one of them by name. makeLED takes the list that
 * enumerateLEDs returned, so one scan can serve several lookups. When that list is empty, after a
 * failure or on a host without LEDs, each lookup gives a DummyLED.
 */
#include "status/led_enumeration.h"

#include "status/dummy_led.h"

#include <libudev.h>

#include <exception>
#include <stdexcept>

namespace quellrec::status {

std::vector<SysfsLED> enumerateLEDs() {
    try {
        // Declared context first so that the enumeration is released before its context.
        UdevContext context(udev_new());
        if (!context) {
            throw std::runtime_error("udev_new failed");
        }
        UdevEnumerate enumeration(udev_enumerate_new(context.get()));
        if (!enumeration) {
            throw std::runtime_error("udev_enumerate_new failed");
        }
        if (udev_enumerate_add_match_sysattr(enumeration.get(), "subsystem", "leds") < 0) {
            throw std::runtime_error("udev_enumerate_add_match_sysattr failed");
        }
        // The match has to be added before the scan, which applies it.
        if (udev_enumerate_scan_devices(enumeration.get()) < 0) {
            throw std::runtime_error("udev_enumerate_scan_devices failed");
        }
        // An exception in the loop discards the LEDs gathered so far, so no partial list is
        // returned.
        std::vector<SysfsLED> leds;
        for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumeration.get()); entry;
             entry = udev_list_entry_get_next(entry)) {
            const char* syspath = udev_list_entry_get_name(entry);
            if (!syspath) {
                throw std::runtime_error("udev_list_entry_get_name failed");
            }
            leds.emplace_back(syspath);
        }
        return leds;
    } catch (const std::exception&) {
        // The program runs on without visible status rather than fail over its LEDs.
        return {};
    }
}

std::unique_ptr<LED> makeLED(const std::vector<SysfsLED>& leds, const std::string& name) {
    for (const SysfsLED& led : leds) {
        if (led.name() == name) {
            // A copy, so the caller's LED does not point into the vector.
            return std::make_unique<SysfsLED>(led);
        }
    }
    return std::make_unique<DummyLED>(name);
}

} // namespace quellrec::status
