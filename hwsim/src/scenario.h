#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hwsim {

enum class DeviceType { Oscilloscope, Generator };

// "generator": the channel shows the output of the scenario's first generator.
enum class Shape { Sine, Square, Triangle, Dc, Noise, Generator };

enum class Pacing { Polls, Realtime };

// A slow change of a signal over the night's time (see ClockSetup): a steady drift per
// hour and a sinusoidal wander, of its amplitude (about its offset) and of its offset.
struct DriftSetup {
    double amplitudePerHour = 0.0; // relative: 0.01 is 1 % more amplitude each hour
    double offsetPerHour = 0.0;    // in the channel's units
    double period = 0.0;           // seconds of one wander; 0: no wander
    double amplitudeSwing = 0.0;   // relative peak of the amplitude's wander
    double offsetSwing = 0.0;      // peak of the offset's wander, in the channel's units

    bool any() const {
        return amplitudePerHour != 0.0 || offsetPerHour != 0.0 ||
               (period > 0.0 && (amplitudeSwing != 0.0 || offsetSwing != 0.0));
    }
};

// Occasional events: `amplitude` added to `length` samples in a row, at a place in the
// record drawn from the seed, in the measurements listed and in each other one by chance.
struct GlitchSetup {
    double amplitude = 0.0;
    std::uint64_t length = 1;
    double chance = 0.0;                     // of each measurement
    std::vector<std::uint64_t> measurements; // of the oscilloscope, counted from 1
    std::uint64_t seed = 1;

    bool any() const { return chance > 0.0 || !measurements.empty(); }
};

struct SignalSetup {
    Shape shape = Shape::Sine;
    double frequency = 1000.0;
    double amplitude = 1.0;
    double offset = 0.0;
    double noise = 0.0; // peak of uniform noise added to the shape
    DriftSetup drift{};
    GlitchSetup glitches{};
};

struct ChannelSetup {
    std::uint32_t rawType = 32;
    bool enabled = true;
    bool hasTrigger = true;
    double range = 4.0;
    std::uint32_t triggerTimeCount = 2;
    std::uint32_t triggerConditions = 31;
    double safegroundThresholdMax = 10.0;
    SignalSetup signal;
};

// A time at which the device leaves the device list, as an instrument unplugged or reset
// would, and how long it stays away (for good when not given); in night seconds.
struct DepartureSetup {
    double at = 0.0;
    std::optional<double> duration;
};

// The initialisers are the defaults of every kind of device; the fields left
// without one differ by kind (see defaultDevice).
struct DeviceSetup {
    DeviceType type = DeviceType::Oscilloscope;
    std::string name;
    std::uint32_t serial = 0;
    bool canOpen = true;
    bool ioFlag{};
    std::vector<std::uint32_t> triggerInputs;
    std::vector<std::uint32_t> triggerOutputs;
    std::vector<DepartureSetup> departures{}; // in time order, none overlapping
    // Oscilloscope only.
    std::uint32_t measureModes = 3;
    bool hasTrigger = true;
    std::uint64_t recordLength = 10000;
    double sampleRate = 1e6;
    std::uint8_t resolution = 12;
    double maxSampleRate = 1e9;
    std::uint64_t maxRecordLength = 67108864;
    std::uint64_t dataReadyAfterPolls = 0;
    Pacing pacing = Pacing::Polls;
    std::vector<ChannelSetup> channels;
    // Generator only.
    std::uint32_t dataRawType = 2;
};

struct FaultSetup {
    std::string function;
    std::optional<std::uint64_t> call;
    std::optional<std::uint32_t> serial;
    std::optional<std::int32_t> status;
    std::optional<std::string> statusText;
    std::optional<nlohmann::json> returns; // checked against the function's return type
    std::optional<int> signal;
    std::optional<double> delaySeconds; // slept before the call does anything else
};

// The night's time, which drifts and departures follow: the wall clock since the night's
// start, scaled, plus a fixed step at each oscilloscope start.
struct ClockSetup {
    double timeScale = 1.0;       // night seconds per wall-clock second
    double secondsPerStart = 0.0; // night seconds each oscilloscope start adds
    // The night's start as Unix time in seconds, so that programs started one after the
    // other share one night; absent: each lumvex_hw_init starts a night of its own.
    std::optional<double> start;
};

struct Scenario {
    std::uint64_t attachAfterUpdates = 0;
    ClockSetup clock;
    std::vector<DeviceSetup> devices;
    std::vector<FaultSetup> faults;
};

// What is wrong with a scenario, as one line of text.
class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device of that kind as a scenario that gives no other key describes it,
// before it is given a serial.
const DeviceSetup& defaultDevice(DeviceType type);

// The devices, numbered by kind and place: oscilloscopes 10001, 10002 ...,
// generators 20001 ...
std::vector<DeviceSetup> withSerials(std::vector<DeviceSetup> devices);

// Reads a scenario from JSON text; missing keys take their defaults.
Scenario parseScenario(const std::string& text);

// Reads the scenario file; the error names the file and the fault.
Scenario loadScenarioFile(const std::string& path);

// Upper bound on the record length any scenario may allow, so that the
// precomputed waveforms stay within memory.
inline constexpr std::uint64_t recordLengthCeiling = std::uint64_t{1} << 28;

} // namespace hwsim
