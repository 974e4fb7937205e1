// The device functions of the C interface: name, serial and trigger ports.
#include "library.h"

#include <lumvex/hw.h>

#include <algorithm>
#include <cstring>

using hwsim::Args;
using hwsim::Library;
using hwsim::Session;

extern "C" {

uint32_t lumvex_hw_device_get_name(lumvex_hw_handle handle, char* buffer, uint32_t length) {
    return Library::instance().call<uint32_t>(
        __func__, handle, Args::array({length}), [&](Session& s, int32_t&) {
            const std::string& name = s.itemOrDevice(handle).name();
            if (buffer != nullptr && length > 0) {
                const std::size_t n = std::min<std::size_t>(name.size(), length - 1);
                std::memcpy(buffer, name.data(), n);
                buffer[n] = '\0';
            }
            return static_cast<uint32_t>(name.size());
        });
}

uint32_t lumvex_hw_device_get_serial_number(lumvex_hw_handle handle) {
    return Library::instance().call<uint32_t>(
        __func__, handle, Args::array(),
        [&](Session& s, int32_t&) { return s.itemOrDevice(handle).serial(); });
}

uint16_t lumvex_hw_device_trigger_get_input_count(lumvex_hw_handle handle) {
    return Library::instance().call<uint16_t>(
        __func__, handle, Args::array(),
        [&](Session& s, int32_t&) { return s.device(handle).inputCount(); });
}

uint16_t lumvex_hw_device_trigger_get_output_count(lumvex_hw_handle handle) {
    return Library::instance().call<uint16_t>(
        __func__, handle, Args::array(),
        [&](Session& s, int32_t&) { return s.device(handle).outputCount(); });
}

uint32_t lumvex_hw_device_trigger_input_get_id(lumvex_hw_handle handle, uint16_t input) {
    return Library::instance().call<uint32_t>(
        __func__, handle, Args::array({input}),
        [&](Session& s, int32_t&) { return s.device(handle).input(input).id; });
}

bool lumvex_hw_device_trigger_input_set_enabled(lumvex_hw_handle handle, uint16_t input,
                                                bool enable) {
    return Library::instance().call<bool>(__func__, handle, Args::array({input, enable}),
                                          [&](Session& s, int32_t&) {
                                              s.device(handle).input(input).enabled = enable;
                                              return enable;
                                          });
}

uint64_t lumvex_hw_device_trigger_input_set_kind(lumvex_hw_handle handle, uint16_t input,
                                                 uint64_t kind) {
    return Library::instance().call<uint64_t>(__func__, handle, Args::array({input, kind}),
                                              [&](Session& s, int32_t&) {
                                                  s.device(handle).input(input).value = kind;
                                                  return kind;
                                              });
}

uint32_t lumvex_hw_device_trigger_output_get_id(lumvex_hw_handle handle, uint16_t output) {
    return Library::instance().call<uint32_t>(
        __func__, handle, Args::array({output}),
        [&](Session& s, int32_t&) { return s.device(handle).output(output).id; });
}

bool lumvex_hw_device_trigger_output_set_enabled(lumvex_hw_handle handle, uint16_t output,
                                                 bool enable) {
    return Library::instance().call<bool>(__func__, handle, Args::array({output, enable}),
                                          [&](Session& s, int32_t&) {
                                              s.device(handle).output(output).enabled = enable;
                                              return enable;
                                          });
}

uint64_t lumvex_hw_device_trigger_output_set_event(lumvex_hw_handle handle, uint16_t output,
                                                   uint64_t event) {
    return Library::instance().call<uint64_t>(__func__, handle, Args::array({output, event}),
                                              [&](Session& s, int32_t&) {
                                                  s.device(handle).output(output).value = event;
                                                  return event;
                                              });
}

} // extern "C"
