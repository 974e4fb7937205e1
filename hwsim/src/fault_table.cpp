/*
 * Picks the fault that applies to a call, by function name, call number and device serial.
 */
#include "fault_table.h"

namespace hwsim {

FaultTable::FaultTable(std::vector<FaultSetup> faults) : faults_(std::move(faults)) {}

bool FaultTable::names(std::string_view function) const {
    for (const auto& f : faults_) {
        if (f.function == function) {
            return true;
        }
    }
    return false;
}

const FaultSetup* FaultTable::match(std::string_view function,
                                    std::optional<std::uint32_t> serial) {
    auto it = calls_.find(function);
    if (it == calls_.end()) {
        it = calls_.emplace(std::string(function), 0).first;
    }
    // The count is per function over all devices: a fault with call 3 and serial 7 fires only if
    // the third call overall is on device 7.
    const std::uint64_t call = ++it->second;
    for (const auto& f : faults_) {
        if (f.function == function && (!f.call || *f.call == call) &&
            (!f.serial || f.serial == serial)) {
            return &f;
        }
    }
    return nullptr;
}

} // namespace hwsim
