#include "devices.h"

#include "record_overlay.h"
#include "status_codes.h"
#include "value_checks.h"
#include "waveform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace hwsim {
namespace {

// Clips to the scenario's limit, leaving "value clipped" when it had to. Only the scenario's
// limits clip: every other value is taken as asked.
double clipToLimit(double value, double limit, std::int32_t& status) {
    if (value > limit) {
        status = status::valueClipped;
        return limit;
    }
    return value;
}

WaveSetup waveOf(const SignalSetup& s, std::uint64_t seed) {
    WaveSetup w;
    switch (s.shape) {
    case Shape::Sine:
        w.wave = Waveform::Sine;
        break;
    case Shape::Square:
        w.wave = Waveform::Square;
        break;
    case Shape::Triangle:
        w.wave = Waveform::Triangle;
        break;
    case Shape::Dc:
        w.wave = Waveform::Dc;
        break;
    case Shape::Noise:
        w.wave = Waveform::Noise;
        break;
    case Shape::Generator:
        break;
    }
    w.frequency = s.frequency;
    w.amplitude = s.amplitude;
    w.offset = s.offset;
    w.noise = s.noise;
    w.seed = seed;
    return w;
}

} // namespace

Device::Device(const DeviceSetup& setup) : setup_(setup) {
    for (auto id : setup.triggerInputs) {
        inputs_.push_back(TriggerPort{id, false, 0});
    }
    for (auto id : setup.triggerOutputs) {
        outputs_.push_back(TriggerPort{id, false, 0});
    }
}

TriggerPort& Device::input(std::uint16_t index) {
    if (index >= inputs_.size()) {
        throw StatusError(status::invalidIndex);
    }
    return inputs_[index];
}

TriggerPort& Device::output(std::uint16_t index) {
    if (index >= outputs_.size()) {
        throw StatusError(status::invalidIndex);
    }
    return outputs_[index];
}

// ---- Generator ----

Generator::Generator(const DeviceSetup& setup) : Device(setup) {}

void Generator::start() {
    running_ = true;
    changed();
}

void Generator::stop() {
    running_ = false;
    changed();
}

bool Generator::setOutputEnable(bool enable) {
    outputEnable_ = enable;
    changed();
    return enable;
}

std::uint32_t Generator::setSignalType(std::uint32_t type) {
    if (!std::has_single_bit(type) || type > signal_type::pulse) {
        throw StatusError(status::invalidValue);
    }
    signalType_ = type;
    changed();
    return type;
}

void Generator::setDataRaw(const void* buffer, std::uint64_t count) {
    const RawFormat* format = findRawFormat(setup_.dataRawType);
    if ((buffer == nullptr && count != 0) || count > recordLengthCeiling || format == nullptr) {
        throw StatusError(status::invalidValue);
    }
    std::vector<double> samples(count);
    decodeNormalised(*format, static_cast<const std::byte*>(buffer), count, samples);
    arbitrary_ = std::move(samples);
    changed();
}

bool Generator::setOutputInvert(bool invert) {
    invert_ = invert;
    changed();
    return invert;
}

std::uint32_t Generator::setFrequencyMode(std::uint32_t mode) {
    if (mode != frequency_mode::signal && mode != frequency_mode::sample) {
        throw StatusError(status::invalidValue);
    }
    frequencyMode_ = mode;
    changed();
    return mode;
}

double Generator::setFrequency(double frequency) {
    frequency_ = requirePositive(frequency);
    changed();
    return frequency_;
}

double Generator::setAmplitude(double amplitude) {
    if (requireFinite(amplitude) < 0.0) {
        throw StatusError(status::invalidValue);
    }
    amplitude_ = amplitude;
    changed();
    return amplitude_;
}

double Generator::setOffset(double offset) {
    offset_ = requireFinite(offset);
    changed();
    return offset_;
}

double Generator::setSymmetry(double symmetry) {
    symmetry_ = requireFinite(symmetry);
    changed();
    return symmetry_;
}

double Generator::setPhase(double phase) {
    phase_ = requireFinite(phase);
    changed();
    return phase_;
}

double Generator::setWidth(double width) {
    if (requireFinite(width) < 0.0) {
        throw StatusError(status::invalidValue);
    }
    width_ = width;
    changed();
    return width_;
}

double Generator::setLeadingEdgeTime(double seconds) {
    leadingEdge_ = requireFinite(seconds);
    return leadingEdge_;
}

double Generator::setTrailingEdgeTime(double seconds) {
    trailingEdge_ = requireFinite(seconds);
    return trailingEdge_;
}

std::uint64_t Generator::setMode(std::uint64_t mode) {
    mode_ = mode;
    return mode;
}

std::uint64_t Generator::setBurstCount(std::uint64_t count) {
    burstCount_ = count;
    return count;
}

std::uint64_t Generator::setBurstSampleCount(std::uint64_t count) {
    burstSampleCount_ = count;
    return count;
}

WaveSetup Generator::output() const {
    WaveSetup w;
    if (!running_ || !outputEnable_) {
        w.wave = Waveform::Dc; // 0 V
        return w;
    }
    w.frequency = frequency_;
    w.amplitude = amplitude_;
    w.offset = offset_;
    w.symmetry = symmetry_;
    w.phase = phase_ - std::floor(phase_);
    w.invert = invert_;
    w.seed = serial();
    switch (signalType_) {
    case signal_type::sine:
        w.wave = Waveform::Sine;
        break;
    case signal_type::triangle:
        w.wave = Waveform::Triangle;
        break;
    case signal_type::square:
        w.wave = Waveform::Square;
        break;
    case signal_type::dc:
        w.wave = Waveform::Dc;
        break;
    case signal_type::noise:
        w.wave = Waveform::Noise;
        break;
    case signal_type::pulse:
        w.wave = Waveform::Pulse;
        w.width = std::clamp(width_ * frequency_, 0.0, 1.0);
        break;
    case signal_type::arbitrary:
        w.wave = Waveform::Arbitrary;
        w.arbitrary = arbitrary_;
        if (frequencyMode_ == frequency_mode::sample && !arbitrary_.empty()) {
            w.frequency = frequency_ / static_cast<double>(arbitrary_.size());
        }
        break;
    default:
        break;
    }
    return w;
}

// ---- Oscilloscope ----

Channel::Channel(const ChannelSetup& s)
    : setup(s), enabled(s.enabled), range(s.range),
      safegroundThreshold(s.safegroundThresholdMax / 2.0) {
    trigger.times.assign(s.triggerTimeCount, 0.0);
}

Oscilloscope::Oscilloscope(const DeviceSetup& setup, const Generator* source, NightClock& clock)
    : Device(setup), source_(source), clock_(clock), resolution_(setup.resolution),
      sampleRate_(setup.sampleRate), recordLength_(setup.recordLength) {
    for (const auto& c : setup.channels) {
        channels_.emplace_back(c);
        overlaid_ = overlaid_ || c.signal.drift.any() || c.signal.glitches.any();
    }
    // Block mode when the instrument has it, else its lowest mode.
    measureMode_ = (setup.measureModes & 2u) != 0 ? 2u : (setup.measureModes & -setup.measureModes);
}

Channel& Oscilloscope::channel(std::uint16_t ch) {
    if (ch >= channels_.size()) {
        throw StatusError(status::invalidChannel);
    }
    return channels_[ch];
}

ChannelTrigger& Oscilloscope::channelTrigger(std::uint16_t ch) {
    Channel& c = channel(ch);
    if (!c.setup.hasTrigger) {
        throw StatusError(status::notSupported);
    }
    return c.trigger;
}

const RawFormat& Oscilloscope::format(std::uint16_t ch) {
    return *findRawFormat(channel(ch).setup.rawType);
}

RawScale Oscilloscope::scale(std::uint16_t ch) {
    return rawScale(format(ch), resolution_, channel(ch).range);
}

void Oscilloscope::invalidate() {
    for (auto& c : channels_) {
        c.samplesValid = false;
    }
}

std::uint32_t Oscilloscope::setMeasureMode(std::uint32_t mode) {
    if (!std::has_single_bit(mode) || (mode & setup_.measureModes) == 0) {
        throw StatusError(status::invalidValue);
    }
    measureMode_ = mode;
    return mode;
}

std::uint32_t Oscilloscope::setClockSource(std::uint32_t source) {
    clockSource_ = source;
    return source;
}

double Oscilloscope::setClockSourceFrequency(double frequency) {
    clockSourceFrequency_ = requirePositive(frequency);
    return frequency;
}

std::uint32_t Oscilloscope::setClockOutput(std::uint32_t output) {
    clockOutput_ = output;
    return output;
}

double Oscilloscope::setClockOutputFrequency(double frequency) {
    clockOutputFrequency_ = requirePositive(frequency);
    return frequency;
}

std::uint32_t Oscilloscope::setAutoResolutionMode(std::uint32_t mode) {
    autoResolutionMode_ = mode;
    return mode;
}

std::uint8_t Oscilloscope::setResolution(std::uint8_t resolution) {
    if (resolution == 0 || resolution > 64) {
        throw StatusError(status::invalidValue);
    }
    resolution_ = resolution;
    invalidate();
    return resolution;
}

double Oscilloscope::setSampleRate(double rate, std::int32_t& status) {
    requirePositive(rate);
    sampleRate_ = clipToLimit(rate, setup_.maxSampleRate, status);
    invalidate();
    return sampleRate_;
}

std::uint64_t Oscilloscope::setRecordLength(std::uint64_t length, std::int32_t& status) {
    if (length == 0) {
        throw StatusError(status::invalidValue);
    }
    if (length > setup_.maxRecordLength) {
        length = setup_.maxRecordLength;
        status = status::valueClipped;
    }
    recordLength_ = length;
    invalidate();
    return length;
}

double Oscilloscope::setPreSampleRatio(double ratio) {
    // A share of the record: no instrument can keep more samples before the trigger than the
    // record holds, nor fewer than none.
    if (!(ratio >= 0.0 && ratio <= 1.0)) {
        throw StatusError(status::invalidValue);
    }
    preSampleRatio_ = ratio;
    return preSampleRatio_;
}

bool Oscilloscope::setPresamplesValid(bool valid) {
    presamplesValid_ = valid;
    return valid;
}

double Oscilloscope::setTriggerTimeout(double seconds) {
    if (!setup_.hasTrigger) {
        throw StatusError(status::notSupported);
    }
    triggerTimeout_ = requireFinite(seconds);
    return seconds;
}

double Oscilloscope::setTriggerDelay(double seconds) {
    if (!setup_.hasTrigger) {
        throw StatusError(status::notSupported);
    }
    triggerDelay_ = requireFinite(seconds);
    return seconds;
}

void Oscilloscope::start() {
    running_ = true;
    ready_ = false;
    pollsLeft_ = setup_.dataReadyAfterPolls;
    // Bounded so that a very slow rate cannot overflow the clock; 30 years is
    // never reached anyway.
    const double seconds = std::min(static_cast<double>(recordLength_) / sampleRate_, 1e9);
    readyAt_ = Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    ++measurements_;
    if (overlaid_) {
        // The measurement's time is that of its start.
        const double at = clock_.now();
        for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
            channels_[ch].overlay = overlayOf(channels_[ch].setup.signal, at, measurements_,
                                              recordLength_, channelSeed(ch));
        }
    }
    clock_.countStart();
}

void Oscilloscope::loseMeasurement() {
    running_ = false;
    ready_ = false;
}

void Oscilloscope::stop() {
    // A record completed before the stop stays readable.
    ready_ = measurementComplete();
    running_ = false;
}

bool Oscilloscope::measurementComplete() const {
    if (ready_) {
        return true;
    }
    return running_ && setup_.pacing == Pacing::Realtime && Clock::now() >= readyAt_;
}

bool Oscilloscope::isDataReady() {
    if (!running_) {
        return ready_;
    }
    if (setup_.pacing == Pacing::Polls && !ready_) {
        if (pollsLeft_ > 0) {
            --pollsLeft_;
            return false;
        }
        ready_ = true;
    }
    ready_ = measurementComplete();
    return ready_;
}

double Oscilloscope::setRange(std::uint16_t ch, double range) {
    Channel& c = channel(ch);
    c.range = requirePositive(range);
    c.samplesValid = false;
    return range;
}

double Oscilloscope::setSafegroundThreshold(std::uint16_t ch, double threshold,
                                            std::int32_t& status) {
    Channel& c = channel(ch);
    c.safegroundThreshold =
        clipToLimit(requireFinite(threshold), c.setup.safegroundThresholdMax, status);
    return c.safegroundThreshold;
}

std::uint32_t Oscilloscope::setTriggerCondition(std::uint16_t ch, std::uint32_t condition) {
    ChannelTrigger& t = channelTrigger(ch);
    if ((condition & ~channel(ch).setup.triggerConditions) != 0) {
        throw StatusError(status::invalidValue);
    }
    t.condition = condition;
    return condition;
}

double Oscilloscope::setTriggerTime(std::uint16_t ch, std::uint32_t index, double seconds) {
    ChannelTrigger& t = channelTrigger(ch);
    if (index >= t.times.size()) {
        throw StatusError(status::invalidIndex);
    }
    t.times[index] = requireFinite(seconds);
    return seconds;
}

const std::vector<std::byte>& Oscilloscope::samples(std::uint16_t ch) {
    Channel& c = channel(ch);
    const bool fromGenerator = c.setup.signal.shape == Shape::Generator && source_ != nullptr;
    if (c.samplesValid && (!fromGenerator || c.generatorVersion == source_->version())) {
        return c.samples;
    }
    c.samplesValid = false;
    const RawFormat& f = format(ch);
    const RawScale s = scale(ch);
    const WaveSetup wave =
        fromGenerator ? source_->output() : waveOf(c.setup.signal, channelSeed(ch));
    c.signalOffset = wave.offset;
    constexpr std::size_t block = 65536;
    const std::uint64_t period = shapeRepeatLength(wave, sampleRate_, recordLength_);
    std::uint64_t stored = recordLength_;
    std::vector<double> noiseFree;
    if (period != 0 && wave.noise == 0.0) {
        // The record repeats: a whole number of periods is kept, at least
        // enough for copies long enough to run at memory speed.
        const std::uint64_t least = std::max<std::uint64_t>(1, repeatBytes / f.bytes);
        stored = std::min(recordLength_, period * ((least + period - 1) / period));
    } else if (period != 0 && period <= block) {
        // Noise on a repeating shape: the shape is computed for one period.
        WaveSetup shape = wave;
        shape.noise = 0.0;
        noiseFree.resize(static_cast<std::size_t>(period));
        renderWave(shape, sampleRate_, 0, noiseFree);
    }
    // Freed first, so that a new record never sits beside the old one.
    c.samples = {};
    c.samples.resize(static_cast<std::size_t>(stored) * f.bytes);
    // Computed in blocks so that a long record needs no full-size buffer of doubles.
    std::vector<double> values(std::min<std::size_t>(block, stored));
    for (std::uint64_t first = 0; first < stored; first += block) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block, stored - first));
        std::span<double> part(values.data(), n);
        if (noiseFree.empty()) {
            renderWave(wave, sampleRate_, first, part);
        } else {
            renderWaveFromPeriod(wave, noiseFree, first, part);
        }
        encodeSamples(f, s, part, c.samples.data() + first * f.bytes);
    }
    if (fromGenerator) {
        c.generatorVersion = source_->version();
    }
    c.samplesValid = true;
    return c.samples;
}

std::uint64_t Oscilloscope::getDataRaw(void** buffers, std::uint16_t count, std::uint64_t start,
                                       std::uint64_t length) {
    if (buffers == nullptr && count != 0) {
        throw StatusError(status::invalidValue);
    }
    if (count > channels_.size()) {
        throw StatusError(status::invalidChannel);
    }
    if (!measurementComplete()) {
        throw StatusError(status::notAvailable);
    }
    const std::uint64_t n = start < recordLength_ ? std::min(length, recordLength_ - start) : 0;
    for (std::uint16_t ch = 0; ch < count; ++ch) {
        if (buffers[ch] == nullptr || n == 0) {
            continue;
        }
        const std::vector<std::byte>& stored = samples(ch);
        const Channel& c = channels_[ch];
        auto* out = static_cast<std::byte*>(buffers[ch]);
        if (c.overlay.identity()) {
            copyRepeating(stored, format(ch).bytes, start, n, out);
        } else {
            copyWithOverlay(stored, format(ch), scale(ch), c.signalOffset, c.overlay, start, n,
                            out);
        }
    }
    return n;
}

} // namespace hwsim
