#pragma once

#include "scenario.h"

namespace hwsim {

// The instruments the library offers when LUMVEX_HW_SIM is not set.
Scenario demoScenario();

} // namespace hwsim
