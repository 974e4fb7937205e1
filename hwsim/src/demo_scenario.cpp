#include "demo_scenario.h"

namespace hwsim {

Scenario demoScenario() {
    // Channel 1 is wired to the generator's output; channel 2 sees a small sine
    // with some noise on it.
    static const char* const text = R"({
      "devices": [
        { "type": "generator", "name": "SIM-AWG", "serial": 20001, "io_flag": true,
          "data_raw_type": 2, "trigger_inputs": [1], "trigger_outputs": [5] },
        { "type": "oscilloscope", "name": "SIM-SCOPE", "serial": 10001, "io_flag": false,
          "trigger_inputs": [1, 2], "trigger_outputs": [], "measure_modes": 3,
          "has_trigger": true, "record_length": 10000, "sample_rate": 1000000,
          "resolution": 12, "max_sample_rate": 1000000000, "max_record_length": 67108864,
          "pacing": "realtime",
          "channels": [
            { "raw_type": 32, "range": 4.0, "signal": { "shape": "generator" } },
            { "raw_type": 32, "range": 1.0,
              "signal": { "shape": "sine", "frequency": 500, "amplitude": 0.2,
                          "offset": 0.0, "noise": 0.02 } }
          ] }
      ]
    })";
    return parseScenario(text);
}

} // namespace hwsim
