/*
 * Makes the measurement files that the tests run on. The channel functions fill in samples
 * together with a scale that fits them, and measured() turns such channels into a file in two
 * steps: it builds a file from a JSON description, then opens it and stores the samples channel by
 * channel.
 */
#include "measurement_fixture.h"

#include "lsf/lsf.h"

namespace quellrec::tools::lsf {

using namespace quellrec::lsf;

// 8 bits unsigned, 1 V range: raw 0 ... 128 (zero) ... 255 for -1 ... 127/128 V.
StoredChannel eightBitChannel() {
    StoredChannel c;
    c.number = 1;
    // In volts: -1, 0, 127/128 and -0.5, at 1/128 V a step.
    c.samples = {0, 128, 255, 64};
    c.valueMin = -1;
    c.valueMax = 1 - 1.0 / 128;
    return c;
}

// 12 bits in 16, 2 V range: raw 0 ... 2048 (zero) ... 4095 for -2 ... 2 - 1/1024 V.
StoredChannel twelveBitChannel() {
    StoredChannel c;
    c.number = 2;
    // Must agree with the type packed into the samples, here std::uint16_t.
    c.rawType = 32;
    // In volts: 0, 2 - 1/1024, -2 and 1, at 1/1024 V a step.
    c.samples = sampleBytes(std::vector<std::uint16_t>{2048, 4095, 0, 3072});
    c.valueMin = -2;
    c.valueMax = 2 - 1.0 / 1024;
    c.rawMin = 0;
    c.rawZero = 2048;
    c.rawMax = 4095;
    return c;
}

// Real samples at `range` volts: value / range between raw -1 and 1.
StoredChannel realChannel(std::uint32_t number, std::uint32_t rawType,
                          std::vector<std::uint8_t> samples, double range, double ratio) {
    // A sample is a fraction of the range: -0.25 at 4 V is -1 V.
    StoredChannel c;
    c.number = number;
    c.rawType = rawType;
    c.samples = std::move(samples);
    c.valueMin = -range;
    c.valueMax = range;
    c.rawMin = -1;
    c.rawZero = 0;
    c.rawMax = 1;
    c.preSampleRatio = ratio;
    return c;
}

std::string MeasurementTest::measured(const std::vector<StoredChannel>& channels,
                                      const std::string& name, const std::string& time) const {
    Json description;
    // Channels that are not stored are described too, so that a channel has the same position in
    // the file as in the argument.
    for (const StoredChannel& c : channels) {
        description["oscilloscope"]["channels"].push_back(
            {{"number", c.number},
             {"sampler", {{"next", {{"sample_rate", c.sampleRate}, {"resolution", 12}}}}},
             {"trigger", {{"next", {{"pre_sample_ratio", c.preSampleRatio}}}}}});
    }
    const std::string file = build(description, name);
    LSF lsf(file, 1);
    ScopeSection& scope = *lsf.scopeSection();
    scope.setTime(time);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const StoredChannel& c = channels[i];
        if (!c.store) {
            continue;
        }
        ChannelSection& section = scope.channels().at(i);
        // A time other than the file's marks the channel as measured earlier.
        section.setTime(c.channelTime.empty() ? time : c.channelTime);
        section.setSampleRate(c.sampleRate);
        section.setResolution(12);
        section.setSampleCount(c.samples.size());
        section.storeSamples(std::as_bytes(std::span(c.samples)), c.rawType, c.valueMin, c.valueMax,
                             c.rawMin, c.rawZero, c.rawMax);
    }
    // The commands read the file by its path, so everything must be written by now.
    lsf.flush();
    return file;
}

} // namespace quellrec::tools::lsf
