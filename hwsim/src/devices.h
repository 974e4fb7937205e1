#pragma once

#include "night_clock.h"
#include "raw_format.h"
#include "record_overlay.h"
#include "scenario.h"
#include "waveform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hwsim {

// A device trigger input or output: its id and the settings it was given.
struct TriggerPort {
    std::uint32_t id = 0;
    bool enabled = false;
    std::uint64_t value = 0; // kind of an input, event of an output
};

// What every simulated instrument has. Setters take `status` and leave 1 in it
// when they clip; errors are thrown as StatusError.
class Device {
public:
    explicit Device(const DeviceSetup& setup);
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceType type() const { return setup_.type; }
    const std::string& name() const { return setup_.name; }
    std::uint32_t serial() const { return setup_.serial; }
    bool canOpen() const { return setup_.canOpen; }
    bool ioFlag() const { return setup_.ioFlag; }
    const std::vector<DepartureSetup>& departures() const { return setup_.departures; }

    std::uint16_t inputCount() const { return static_cast<std::uint16_t>(inputs_.size()); }
    std::uint16_t outputCount() const { return static_cast<std::uint16_t>(outputs_.size()); }
    TriggerPort& input(std::uint16_t index);
    TriggerPort& output(std::uint16_t index);

protected:
    DeviceSetup setup_;

private:
    std::vector<TriggerPort> inputs_;
    std::vector<TriggerPort> outputs_;
};

// Signal types of lumvex_hw_generator_set_signal_type.
namespace signal_type {
inline constexpr std::uint32_t sine = 1;
inline constexpr std::uint32_t triangle = 2;
inline constexpr std::uint32_t square = 4;
inline constexpr std::uint32_t dc = 8;
inline constexpr std::uint32_t noise = 16;
inline constexpr std::uint32_t arbitrary = 32;
inline constexpr std::uint32_t pulse = 64;
} // namespace signal_type

// Frequency modes: the frequency is that of the signal, or (arbitrary
// waveforms) the rate at which the waveform's samples are played.
namespace frequency_mode {
inline constexpr std::uint32_t signal = 1;
inline constexpr std::uint32_t sample = 2;
} // namespace frequency_mode

class Generator : public Device {
public:
    explicit Generator(const DeviceSetup& setup);

    void start();
    void stop();
    bool setOutputEnable(bool enable);
    std::uint32_t setSignalType(std::uint32_t type);
    std::uint32_t dataRawType() const { return setup_.dataRawType; }
    void setDataRaw(const void* buffer, std::uint64_t count);
    bool setOutputInvert(bool invert);
    std::uint32_t setFrequencyMode(std::uint32_t mode);
    double setFrequency(double frequency);
    double setAmplitude(double amplitude);
    double setOffset(double offset);
    double setSymmetry(double symmetry);
    double setPhase(double phase);
    double setWidth(double width);
    double setLeadingEdgeTime(double seconds);
    double setTrailingEdgeTime(double seconds);
    std::uint64_t setMode(std::uint64_t mode);
    std::uint64_t setBurstCount(std::uint64_t count);
    std::uint64_t setBurstSampleCount(std::uint64_t count);

    // Changes whenever the output signal changes, so that channels showing it
    // know when to compute their waveforms again.
    std::uint64_t version() const { return version_; }
    // The output signal; 0 V while the output is off or the generator stopped.
    // Its arbitrary waveform is valid until the generator next changes.
    WaveSetup output() const;

private:
    void changed() { ++version_; }

    bool running_ = false;
    bool outputEnable_ = false;
    bool invert_ = false;
    std::uint32_t signalType_ = signal_type::sine;
    std::uint32_t frequencyMode_ = frequency_mode::signal;
    double frequency_ = 1000.0;
    double amplitude_ = 1.0;
    double offset_ = 0.0;
    double symmetry_ = 0.5;
    double phase_ = 0.0;
    double width_ = 1e-4;
    double leadingEdge_ = 0.0;
    double trailingEdge_ = 0.0;
    std::uint64_t mode_ = 1;
    std::uint64_t burstCount_ = 0;
    std::uint64_t burstSampleCount_ = 0;
    std::vector<double> arbitrary_;
    std::uint64_t version_ = 0;
};

struct ChannelTrigger {
    bool enabled = false;
    std::uint64_t kind = 1;
    std::uint32_t levelMode = 1;
    double levels[2] = {0.5, 0.0};
    double hystereses[2] = {0.05, 0.0};
    std::uint32_t condition = 0;
    std::vector<double> times;
};

struct Channel {
    explicit Channel(const ChannelSetup& setup);

    ChannelSetup setup;
    bool enabled;
    std::uint64_t coupling = 1;
    double range;
    bool autoRanging = false;
    double bandwidth = 0.0;
    bool safegroundEnabled = false;
    double safegroundThreshold = 0.0;
    ChannelTrigger trigger;

    // Raw samples of the record for the current settings: the record repeats
    // these (a whole number of periods of a noise-free periodic signal), or
    // they are the whole record.
    std::vector<std::byte> samples;
    bool samplesValid = false;
    std::uint64_t generatorVersion = 0;
    double signalOffset = 0.0; // of the signal the samples hold, about which it drifts
    // What the latest measurement lays over the record as it is read.
    RecordOverlay overlay;
};

class Oscilloscope : public Device {
public:
    // Least size of the samples kept for a repeating record.
    static constexpr std::size_t repeatBytes = 65536;

    using Clock = std::chrono::steady_clock;

    // `source` is the generator that channels with the shape "generator" show; `clock` the
    // night's, which each start moves on and whose time the drifts follow.
    Oscilloscope(const DeviceSetup& setup, const Generator* source, NightClock& clock);

    std::uint16_t channelCount() const { return static_cast<std::uint16_t>(channels_.size()); }
    bool hasTrigger() const { return setup_.hasTrigger; }
    std::uint32_t measureModes() const { return setup_.measureModes; }
    std::uint32_t setMeasureMode(std::uint32_t mode);
    std::uint32_t setClockSource(std::uint32_t source);
    double setClockSourceFrequency(double frequency);
    std::uint32_t setClockOutput(std::uint32_t output);
    double setClockOutputFrequency(double frequency);
    std::uint32_t setAutoResolutionMode(std::uint32_t mode);
    std::uint8_t setResolution(std::uint8_t resolution);
    double setSampleRate(double rate, std::int32_t& status);
    std::uint64_t setRecordLength(std::uint64_t length, std::int32_t& status);
    double setPreSampleRatio(double ratio);
    bool setPresamplesValid(bool valid);
    double setTriggerTimeout(double seconds);
    double setTriggerDelay(double seconds);
    void start();
    void stop();
    // The instrument was unplugged: a measurement under way or completed is lost with it.
    void loseMeasurement();
    bool isDataReady();
    std::uint64_t getDataRaw(void** buffers, std::uint16_t count, std::uint64_t start,
                             std::uint64_t length);
    std::uint64_t recordLength() const { return recordLength_; }
    double sampleRate() const { return sampleRate_; }
    std::uint8_t resolution() const { return resolution_; }

    // Throws StatusError(invalid channel) for a channel that does not exist.
    Channel& channel(std::uint16_t ch);
    // The channel's trigger; throws "not supported" for a channel without one.
    ChannelTrigger& channelTrigger(std::uint16_t ch);
    const RawFormat& format(std::uint16_t ch);
    RawScale scale(std::uint16_t ch);

    double setRange(std::uint16_t ch, double range);
    double setSafegroundThreshold(std::uint16_t ch, double threshold, std::int32_t& status);
    std::uint32_t setTriggerCondition(std::uint16_t ch, std::uint32_t condition);
    double setTriggerTime(std::uint16_t ch, std::uint32_t index, double seconds);

    // The raw samples of a channel's record (see Channel::samples), computed
    // when the settings changed since they were last asked for.
    const std::vector<std::byte>& samples(std::uint16_t ch);

private:
    void invalidate();
    bool measurementComplete() const;
    // Tells the channels' noise and glitches apart, of this and of every other device.
    std::uint64_t channelSeed(std::size_t ch) const {
        return (std::uint64_t{serial()} << 16) + ch + 1;
    }

    const Generator* source_;
    NightClock& clock_;
    std::vector<Channel> channels_;
    bool overlaid_ = false; // a channel drifts or glitches
    std::uint64_t measurements_ = 0;
    std::uint32_t measureMode_;
    std::uint32_t clockSource_ = 1;
    double clockSourceFrequency_ = 10e6;
    std::uint32_t clockOutput_ = 1;
    double clockOutputFrequency_ = 10e6;
    std::uint32_t autoResolutionMode_ = 0;
    std::uint8_t resolution_;
    double sampleRate_;
    std::uint64_t recordLength_;
    double preSampleRatio_ = 0.0;
    bool presamplesValid_ = false;
    double triggerTimeout_ = -1.0;
    double triggerDelay_ = 0.0;

    bool running_ = false;
    bool ready_ = false;
    std::uint64_t pollsLeft_ = 0;
    Clock::time_point readyAt_{};
};

} // namespace hwsim
