#include "app/measurement_cycle.h"

#include "app/full_sleep.h"
#include "app/output_store.h"
#include "app/status_ids.h"
#include "failure/explanation.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/measurement_name.h"
#include "lsf/sample_types.h"
#include "lsf/scope_section.h"
#include "status/rgb_led.h"
#include "status/service_notifier.h"
#include "status/status_log.h"

#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quellrec::app {

namespace {

// Makes `path` the single component `text` in the path's own storage. Assigning a string to a
// path, or appending one to an empty path, builds a new path (an allocation each time); appending
// to a path that is not empty writes into its string, so the path is first cut to one character.
void setFileName(std::filesystem::path& path, std::string_view text) {
    path.clear();
    if (!text.empty()) {
        path += text.front();
        path += text.substr(1);
    }
}

} // namespace

MeasurementCycle::MeasurementCycle(Lumvex::Hardware::Oscilloscope& scope,
                                   lsf::ScopeSection& section, std::shared_ptr<lsf::LSF> settings,
                                   std::string serial, OutputStore& store, bool disableOverWrite,
                                   status::StatusLog& log, status::RGBLED& led,
                                   status::ServiceNotifier& notifier,
                                   const std::atomic<bool>& stopRequested)
    : scope_(scope), section_(section), settings_(std::move(settings)), serial_(std::move(serial)),
      store_(store), disableOverWrite_(disableOverWrite), log_(log), led_(led), notifier_(notifier),
      stopRequested_(stopRequested) {}

void MeasurementCycle::run() {
    led_.setColor(255, 255, 255);
    channelCount_ = scope_.channels.items.size();
    // Asked once: it sizes the buffers and bounds every read of the run.
    recordLength_ = scope_.recordLength();
    pointers_.assign(channelCount_, nullptr);
    buffers_.resize(channelCount_);
    rawTypes_.assign(channelCount_, 0);
    log_.write(status::StatusLevel::Info, statusid::measuring, "Measuring");

    while (!stopRequested_) {
        notifier_.keepAlive();
        scope_.start();
        if (!waitForData()) {
            return;
        }
        prepareBuffers();
        if (stopRequested_) {
            stopOscilloscope();
            return;
        }
        makeTimestamp(time_);
        section_.setTime(time_);
        readSamples();
        storeChannels(time_);
        section_.writeBackCurrent();
        store_.ensureSpace(disableOverWrite_);
        lsf::measurementFileName(time_, serial_, nameText_);
        setFileName(name_, nameText_);
        store_.store(settings_, name_);
    }
}

void MeasurementCycle::stopOscilloscope() {
    try {
        scope_.stop();
    } catch (const std::exception& error) {
        log_.write(status::StatusLevel::Error, statusid::exception,
                   std::string("Exception") + error.what(), {error.what()},
                   failure::explanationOf(error));
    }
}

bool MeasurementCycle::waitForData() {
    while (!stopRequested_) {
        if (scope_.isDataReady()) {
            return true;
        }
        notifier_.keepAlive();
        sleepFully(0, 10'000'000);
    }
    stopOscilloscope();
    return false;
}

void MeasurementCycle::prepareBuffers() {
    for (std::size_t index = 0; index < channelCount_; ++index) {
        rawTypes_[index] = scope_.channels.items[index]->dataRawType();
        const lsf::SampleType* type = lsf::findMeasurementSampleType(rawTypes_[index]);
        if (!type) {
            failure::throwExplained(std::invalid_argument("Unsupported data type"),
                                    "channel " + std::to_string(index + 1) +
                                        " of the oscilloscope delivers raw data type " +
                                        std::to_string(rawTypes_[index]) +
                                        "; a measurement file holds only 16, 32, 256 and 512 "
                                        "(unsigned 8 and 16-bit, 32 and 64-bit float samples)");
        }
        // A record length whose byte count wraps around would give a buffer shorter than
        // the library writes into.
        if (recordLength_ > std::numeric_limits<std::size_t>::max() / type->bytesPerSample) {
            throw std::length_error("sample buffer too large");
        }
        // Resizing in place keeps the storage of earlier cycles.
        buffers_[index].resize(type->bytesPerSample * recordLength_);
        pointers_[index] = buffers_[index].data();
    }
}

void MeasurementCycle::readSamples() {
    const std::uint64_t samplesRead = scope_.readRawData(
        pointers_.data(), static_cast<std::uint16_t>(channelCount_), 0, recordLength_);
    if (samplesRead != recordLength_) {
        failure::throwExplained(std::runtime_error("samplesRead != recordLength"),
                                "the oscilloscope read " + std::to_string(samplesRead) +
                                    " samples per channel of a record length of " +
                                    std::to_string(recordLength_));
    }
}

const Lumvex::Hardware::OscilloscopeChannel&
MeasurementCycle::channelOf(const lsf::ChannelSection& section) const {
    // Counted from 1: a number of 0 wraps to the largest index, so it fails the bounds check
    // like one past the list.
    const std::size_t index = static_cast<std::uint32_t>(section.number() - 1);
    try {
        return *scope_.channels.items.at(index);
    } catch (const std::out_of_range& error) {
        const std::size_t count = scope_.channels.items.size();
        failure::throwExplained(error, "the settings file has a channel section for channel " +
                                           std::to_string(section.number()) +
                                           ", but the oscilloscope has " + std::to_string(count) +
                                           (count == 1 ? " channel" : " channels") +
                                           " (numbered from 1)");
    }
}

void MeasurementCycle::storeChannels(const std::string& time) {
    for (lsf::ChannelSection& section : section_.channels()) {
        const Lumvex::Hardware::OscilloscopeChannel& channel = channelOf(section);
        if (!channel.enabled()) {
            continue;
        }
        section.setTime(time);
        section.setSampleRate(scope_.sampleRate());
        section.setResolution(scope_.resolution());
        section.setSampleCount(scope_.recordLength());

        // One statement each: the library is asked in this order.
        const double valueMin = channel.dataValueMin();
        const double valueMax = channel.dataValueMax();
        const std::uint32_t rawType = channel.dataRawType();
        // The buffer holds samples of the width the type had when it was sized: stored under
        // another type, its bytes would read as other samples, a valid-looking file of garbage.
        if (rawType != rawTypes_[channel.channel]) {
            throw std::runtime_error("the raw data type of channel " +
                                     std::to_string(section.number()) + " changed from " +
                                     std::to_string(rawTypes_[channel.channel]) + " to " +
                                     std::to_string(rawType) + " during the measurement");
        }
        const std::int64_t rawMin = channel.dataRawValueMin();
        const std::int64_t rawZero = channel.dataRawValueZero();
        const std::int64_t rawMax = channel.dataRawValueMax();
        // The channel's number in the library is its place in the channel list.
        // Lent: the buffer stays as it is until the store's flush has written it, since the next
        // read into it comes in the next cycle.
        section.storeSamples(buffers_[channel.channel].bytes(), rawType, valueMin, valueMax, rawMin,
                             rawZero, rawMax, lsf::SampleBytes::lentUntilFlush);
    }
}

} // namespace quellrec::app
