/*
 * Replays the hardware-library calls of a measurement cycle against the simulator and times each
 * cycle. The scenario and the environment come first, then the logger's setup opens the
 * oscilloscope; each round starts a measurement, polls until data is ready, fetches the samples
 * into one buffer per channel and queries the enabled channels. The status checks between the
 * calls are part of the measured time.
 */
#include "bench/hardware_replay.h"

#include "app/sample_buffer.h"
#include "bench/scratch.h"
#include "bench/timing.h"
#include "instrument/objects.h"

#include <lumvex/hw.h>

#include <cstddef>
#include <cstdlib>

namespace quellrec::bench {

namespace fs = std::filesystem;

namespace {

// The status check the logger makes after every call: one more library call.
template <class Result>
Result checked(Result result) {
    // The argument is evaluated before this body runs, so the status read here belongs to the call
    // just made.
    check(lumvex_hw_get_last_status() >= 0, "a replayed hardware call failed");
    return result;
}

// For a call that returns nothing and so cannot be an argument; it must directly follow that call.
void checked() {
    check(lumvex_hw_get_last_status() >= 0, "a replayed hardware call failed");
}

} // namespace

ReplayRun replayHardwareCalls(const RunFiles& files, const fs::path& scenarioFile,
                              std::uint64_t recordLength, int cycles, const fs::path& trace,
                              const std::function<void(int done)>& progress) {
    writeScenario(scenarioFile, benchScenario(recordLength, nlohmann::json::array()));
    ::setenv("LUMVEX_HW_SIM", scenarioFile.c_str(), 1);
    // Unset rather than left alone, so a variable inherited from the parent process cannot turn
    // tracing on in an untraced run.
    if (trace.empty()) {
        ::unsetenv("LUMVEX_HW_TRACE");
    } else {
        ::setenv("LUMVEX_HW_TRACE", trace.c_str(), 1);
    }
    ReplayRun run;
    {
        // The inner block ends the logger's life before the trace variable is removed below.
        InProcessLogger logger(files);
        auto& scope = logger.scope();
        const std::uint32_t handle = scope.handle();
        const std::size_t channelCount = scope.channels.items.size();
        checked(lumvex_hw_oscilloscope_get_record_length(handle));
        // The logger's own buffers, so that their first filling counts as theirs, not as
        // the simulator's.
        std::vector<quellrec::app::SampleBuffer> buffers(channelCount);
        std::vector<void*> pointers(channelCount, nullptr);
        for (int round = 0; round < cycles; ++round) {
            const auto start = BenchClock::now();
            lumvex_hw_oscilloscope_start(handle);
            checked();
            // Polls without sleeping; each pass costs two library calls, the question and its
            // status check.
            while (!checked(lumvex_hw_oscilloscope_is_data_ready(handle))) {
            }
            for (std::size_t index = 0; index < channelCount; ++index) {
                const auto& channel = *scope.channels.items[index];
                // The result is dropped: the call is made for its share of the cycle, and the
                // buffer size below does not depend on it.
                checked(lumvex_hw_oscilloscope_channel_get_data_raw_type(channel.handle,
                                                                         channel.channel));
                // Every channel of this scenario holds 16-bit samples.
                buffers[index].resize(2 * recordLength);
                // Taken again after each resize, so the pointer belongs to the storage sized for
                // this round.
                pointers[index] = buffers[index].data();
            }
            checked(lumvex_hw_oscilloscope_get_data_raw(handle, pointers.data(),
                                                        static_cast<std::uint16_t>(channelCount), 0,
                                                        recordLength));
            for (std::size_t index = 0; index < channelCount; ++index) {
                const std::uint16_t channel = scope.channels.items[index]->channel;
                // A disabled channel costs just this query and its status check; the nine property
                // queries below are skipped.
                if (!checked(lumvex_hw_oscilloscope_channel_get_enabled(handle, channel))) {
                    continue;
                }
                checked(lumvex_hw_oscilloscope_get_sample_rate(handle));
                checked(lumvex_hw_oscilloscope_get_resolution(handle));
                checked(lumvex_hw_oscilloscope_get_record_length(handle));
                checked(lumvex_hw_oscilloscope_channel_get_data_value_min(handle, channel));
                checked(lumvex_hw_oscilloscope_channel_get_data_value_max(handle, channel));
                checked(lumvex_hw_oscilloscope_channel_get_data_raw_type(handle, channel));
                checked(lumvex_hw_oscilloscope_channel_get_data_raw_value_min(handle, channel));
                checked(lumvex_hw_oscilloscope_channel_get_data_raw_value_zero(handle, channel));
                checked(lumvex_hw_oscilloscope_channel_get_data_raw_value_max(handle, channel));
            }
            // The time is taken before the callback runs, so the callback's work is not in this
            // cycle's figure.
            run.cycles.push_back(secondsSince(start));
            if (progress) {
                progress(round + 1);
            }
        }
        // Sizes as the last round left them: two channels of 1000 samples give 4000 bytes, and no
        // cycles give 0.
        for (const auto& buffer : buffers) {
            run.bufferBytes += buffer.bytes().size();
        }
    }
    ::unsetenv("LUMVEX_HW_TRACE");
    return run;
}

} // namespace quellrec::bench
