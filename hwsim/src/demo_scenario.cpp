#include "demo_scenario.h"

namespace hwsim {

Scenario demoScenario() {
    DeviceSetup generator = defaultDevice(DeviceType::Generator);
    DeviceSetup scope = defaultDevice(DeviceType::Oscilloscope);
    scope.pacing = Pacing::Realtime;
    // Channel 1 is wired to the generator's output; channel 2 sees a small sine
    // with some noise on it.
    scope.channels = {
        ChannelSetup{.signal = {.shape = Shape::Generator}},
        ChannelSetup{.range = 1.0, .signal = {.frequency = 500, .amplitude = 0.2, .noise = 0.02}},
    };
    Scenario demo;
    demo.devices = withSerials({generator, scope});
    return demo;
}

} // namespace hwsim
