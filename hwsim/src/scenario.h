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

struct SignalSetup {
    Shape shape = Shape::Sine;
    double frequency = 1000.0;
    double amplitude = 1.0;
    double offset = 0.0;
    double noise = 0.0; // peak of uniform noise added to the shape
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

struct Scenario {
    std::uint64_t attachAfterUpdates = 0;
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
