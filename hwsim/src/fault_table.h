#pragma once

#include "scenario.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hwsim {

// The scenario's faults and the call counts they are matched against.
class FaultTable {
public:
    explicit FaultTable(std::vector<FaultSetup> faults);

    // Whether any fault names `function`. Only such calls need counting and matching: the
    // rest (every call, in a scenario without faults) are done with one comparison per fault,
    // where a count looked up by name cost 20 to 40 ns a call.
    bool names(std::string_view function) const;

    // Counts one call of `function` (on the device `serial`, if any) and
    // returns the first fault that matches it, or null.
    const FaultSetup* match(std::string_view function, std::optional<std::uint32_t> serial);

private:
    std::vector<FaultSetup> faults_;
    std::map<std::string, std::uint64_t, std::less<>> calls_;
};

} // namespace hwsim
