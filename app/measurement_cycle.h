#pragma once

#include "app/sample_buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Lumvex::Hardware {
class Oscilloscope;
class OscilloscopeChannel;
} // namespace Lumvex::Hardware
namespace quellrec::status {
class RGBLED;
class ServiceNotifier;
class StatusLog;
} // namespace quellrec::status
namespace quellrec::lsf {
class ChannelSection;
class LSF;
class ScopeSection;
} // namespace quellrec::lsf

namespace quellrec::app {

class OutputStore;

// The endless measurement cycle: start, wait for the record, read all channels, write the
// measurement into the working file and store it. Owns the sample buffers, made once and
// resized in place; everything else belongs to the driver. `stopRequested` is tested between
// the steps; the oscilloscope's serial number names the stored files. The watchdog is kept
// alive once per cycle and while waiting for the data, so a hung step stops its pings.
class MeasurementCycle {
public:
    MeasurementCycle(Lumvex::Hardware::Oscilloscope& scope, lsf::ScopeSection& section,
                     std::shared_ptr<lsf::LSF> settings, std::string serial, OutputStore& store,
                     bool disableOverWrite, status::StatusLog& log, status::RGBLED& led,
                     status::ServiceNotifier& notifier, const std::atomic<bool>& stopRequested);

    // Returns only when a stop was requested; every failure leaves as an exception.
    void run();

private:
    // Stops a measurement cut short by a stop request. A failure here is recorded and
    // goes no further: the run still ends normally.
    void stopOscilloscope();
    // False when a stop request came while waiting (the oscilloscope is then stopped).
    bool waitForData();
    void prepareBuffers();
    void readSamples();
    // The channel a channel section names by its number; the channel list's bounds-checked
    // access raises std::out_of_range, explained by the number and the channel count, when it
    // names no channel of the oscilloscope.
    const Lumvex::Hardware::OscilloscopeChannel&
    channelOf(const lsf::ChannelSection& section) const;
    void storeChannels(const std::string& time);

    Lumvex::Hardware::Oscilloscope& scope_;
    lsf::ScopeSection& section_;
    std::shared_ptr<lsf::LSF> settings_;
    std::string serial_;
    OutputStore& store_;
    bool disableOverWrite_;
    status::StatusLog& log_;
    status::RGBLED& led_;
    status::ServiceNotifier& notifier_;
    const std::atomic<bool>& stopRequested_;

    std::vector<SampleBuffer> buffers_;
    std::vector<void*> pointers_;
    // Each channel's raw data type as the buffers were sized for it in this cycle.
    std::vector<std::uint32_t> rawTypes_;
    std::size_t channelCount_ = 0;
    std::uint64_t recordLength_ = 0;
    // This cycle's measurement time and file name, made anew each cycle in storage kept from
    // the cycle before.
    std::string time_;
    std::string nameText_;
    std::filesystem::path name_;
};

} // namespace quellrec::app
