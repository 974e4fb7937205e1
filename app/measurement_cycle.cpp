#include "app/measurement_cycle.h"

#include "app/driver.h"
#include "app/full_sleep.h"
#include "app/output_store.h"
#include "app/status_ids.h"
#include "instrument/exceptions.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/sample_types.h"
#include "lsf/scope_section.h"
#include "status/rgb_led.h"
#include "status/status_log.h"

#include <lumvex/hw.h>

#include <span>
#include <stdexcept>

using Lumvex::Hardware::checkLastStatus;

MeasurementCycle::MeasurementCycle(Lumvex::Hardware::Oscilloscope& scope, ScopeSection& section,
                                   std::shared_ptr<LSF> settings, const std::string& serial,
                                   OutputStore& store, bool disableOverWrite, StatusLog& log,
                                   RGBLED& led)
    : scope_(scope), section_(section), settings_(std::move(settings)), serial_(serial),
      store_(store), disableOverWrite_(disableOverWrite), log_(log), led_(led) {}

void MeasurementCycle::run() {
    led_.setColor(255, 255, 255);
    channelCount_ = scope_.channels.items.size();
    // Asked once: it sizes the buffers and bounds every read of the run.
    recordLength_ = lumvex_hw_oscilloscope_get_record_length(scope_.handle);
    checkLastStatus();
    pointers_.assign(channelCount_, nullptr);
    buffers_.assign(channelCount_, {});
    log_.write(StatusLevel::Info, statusid::measuring, "Measuring");

    while (!stopRequested) {
        lumvex_hw_oscilloscope_start(scope_.handle);
        checkLastStatus();
        if (!waitForData()) {
            return;
        }
        prepareBuffers();
        if (stopRequested) {
            stopOscilloscope();
            return;
        }
        const std::string time = makeTimestamp();
        section_.setTime(time);
        readSamples();
        storeChannels(time);
        section_.writeBackCurrent();
        store_.ensureSpace(disableOverWrite_);
        store_.store(settings_, measurementFileName(time, serial_));
    }
}

void MeasurementCycle::stopOscilloscope() {
    try {
        lumvex_hw_oscilloscope_stop(scope_.handle);
        checkLastStatus();
    } catch (const std::exception& error) {
        log_.write(StatusLevel::Error, statusid::exception, std::string("Exception") + error.what(),
                   {error.what()});
    }
}

bool MeasurementCycle::waitForData() {
    while (!stopRequested) {
        const bool ready = lumvex_hw_oscilloscope_is_data_ready(scope_.handle);
        checkLastStatus();
        if (ready) {
            return true;
        }
        sleepFully(0, 10'000'000);
    }
    stopOscilloscope();
    return false;
}

void MeasurementCycle::prepareBuffers() {
    for (std::size_t index = 0; index < channelCount_; ++index) {
        const auto& channel = *scope_.channels.items[index];
        const std::uint32_t rawType =
            lumvex_hw_oscilloscope_channel_get_data_raw_type(channel.handle, channel.channel);
        checkLastStatus();
        const SampleType* type = findMeasurementSampleType(rawType);
        if (!type) {
            throw std::invalid_argument("Unsupported data type");
        }
        // Resizing in place keeps the storage of earlier cycles.
        buffers_[index].resize(type->bytesPerSample * recordLength_);
        pointers_[index] = buffers_[index].data();
    }
}

void MeasurementCycle::readSamples() {
    const std::uint64_t samplesRead = lumvex_hw_oscilloscope_get_data_raw(
        scope_.handle, pointers_.data(), static_cast<std::uint16_t>(channelCount_), 0,
        recordLength_);
    checkLastStatus();
    if (samplesRead != recordLength_) {
        throw std::runtime_error("samplesRead != recordLength");
    }
}

void MeasurementCycle::storeChannels(const std::string& time) {
    const std::uint32_t handle = scope_.handle;
    for (ChannelSection& section : section_.channels()) {
        // Channel numbers count from 1; 0 or one past the list is out of range.
        const std::size_t index = static_cast<std::uint32_t>(section.number() - 1);
        const std::uint16_t channel = scope_.channels.items.at(index)->channel;
        const bool enabled = lumvex_hw_oscilloscope_channel_get_enabled(handle, channel);
        checkLastStatus();
        if (!enabled) {
            continue;
        }
        section.setTime(time);
        const double sampleRate = lumvex_hw_oscilloscope_get_sample_rate(handle);
        checkLastStatus();
        section.setSampleRate(sampleRate);
        const std::uint64_t resolution = lumvex_hw_oscilloscope_get_resolution(handle);
        checkLastStatus();
        section.setResolution(resolution);
        const std::uint64_t recordLength = lumvex_hw_oscilloscope_get_record_length(handle);
        checkLastStatus();
        section.setSampleCount(recordLength);

        const double valueMin = lumvex_hw_oscilloscope_channel_get_data_value_min(handle, channel);
        checkLastStatus();
        const double valueMax = lumvex_hw_oscilloscope_channel_get_data_value_max(handle, channel);
        checkLastStatus();
        const std::uint32_t rawType =
            lumvex_hw_oscilloscope_channel_get_data_raw_type(handle, channel);
        checkLastStatus();
        const std::int64_t rawMin =
            lumvex_hw_oscilloscope_channel_get_data_raw_value_min(handle, channel);
        checkLastStatus();
        const std::int64_t rawZero =
            lumvex_hw_oscilloscope_channel_get_data_raw_value_zero(handle, channel);
        checkLastStatus();
        const std::int64_t rawMax =
            lumvex_hw_oscilloscope_channel_get_data_raw_value_max(handle, channel);
        checkLastStatus();
        section.storeSamples(std::as_bytes(std::span(buffers_[index])), rawType, valueMin, valueMax,
                             rawMin, rawZero, rawMax);
    }
}
