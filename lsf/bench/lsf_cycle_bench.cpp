// Prints what one measurement costs in the file layers alone (lsf/ over the
// RIFF library), without instruments or the output store: the writes of a
// measurement into an opened settings file as the logger does them, then the
// flush.
//   first cycle         the file grows by the samples: a rewriting flush
//   steady state        median of the later cycles: the flush is in place
//   peak memory         above the caller's own sample buffers
// Usage: lsf_cycle_bench [SAMPLES [CYCLES [DIRECTORY]]]
//        (default 1000 samples per channel, 200 cycles, the temp directory)
// Two channels of 16-bit samples, the demo's settings layout. Run it under
// `valgrind --tool=callgrind` to count the library calls of a cycle.

#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "testsupport/process_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::lsf::test;

constexpr std::uint32_t rawType16 = 32;
constexpr int channelCount = 2;

FileLayout demoLayout() {
    const Fields sampler{{2, 1}, {12, toFixed(1e6, 24)}, {17, 12}, {20, 10000}};
    const Fields trigger{{3, toFixed(0.5, 52)}, {5, 1}, {9, 2}};
    ScopeLayout scope;
    scope.samplerCurrent = scope.samplerNext = sampler;
    scope.triggerCurrent = scope.triggerNext = trigger;
    for (std::uint32_t n = 1; n <= channelCount; ++n) {
        ChannelLayout channel;
        channel.number = n;
        channel.samplerCurrent = channel.samplerNext = sampler;
        channel.triggerCurrent = channel.triggerNext = trigger;
        scope.channels.push_back(channel);
    }
    for (std::int32_t id : {1, 2}) {
        TriggerInputLayout input;
        input.id = id;
        input.triggerCurrent = input.triggerNext = trigger;
        scope.triggerInputs.push_back(input);
    }
    GeneratorLayout generator;
    generator.settings = {{2, 1}, {4, 1000}};
    generator.triggerInputs = {TriggerInputLayout{}};
    generator.triggerOutputs = {TriggerOutputLayout{}};
    return FileLayout{scope, generator, {}};
}

struct Times {
    double store = 0;
    double flush = 0;
};

// The writes of one measurement, in the logger's order, then the flush.
Times cycle(LSF& lsf, const std::vector<std::vector<std::uint8_t>>& buffers,
            const std::string& time) {
    using Clock = std::chrono::steady_clock;
    ScopeSection& scope = *lsf.scopeSection();
    auto start = Clock::now();
    scope.setTime(time);
    std::size_t index = 0;
    for (ChannelSection& channel : scope.channels()) {
        const auto& samples = buffers[index++];
        channel.setTime(time);
        channel.setSampleRate(1e6);
        channel.setResolution(12);
        channel.setSampleCount(samples.size() / 2);
        channel.storeSamples(samples, rawType16, -4.0, 4.0, -32768, 0, 32767);
    }
    scope.writeBackCurrent();
    auto stored = Clock::now();
    lsf.flush();
    auto flushed = Clock::now();
    return {std::chrono::duration<double>(stored - start).count(),
            std::chrono::duration<double>(flushed - stored).count()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::size_t samples = argc > 1 ? std::stoul(argv[1]) : 1000;
        const int cycles = argc > 2 ? std::stoi(argv[2]) : 200;
        const std::filesystem::path dir =
            argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
        const auto path = dir / ("lsf-cycle-bench-" + std::to_string(::getpid()) + ".lsf");
        writeLsf(path, demoLayout());

        std::vector<std::vector<std::uint8_t>> buffers(channelCount);
        for (std::size_t c = 0; c < buffers.size(); ++c) {
            buffers[c].resize(samples * 2);
            for (std::size_t i = 0; i < buffers[c].size(); ++i) {
                buffers[c][i] = static_cast<std::uint8_t>(i * 31 + c);
            }
        }
        const long baseline = quellrec::testsupport::ownStatusKiB("VmRSS");
        quellrec::testsupport::resetOwnPeak();

        std::vector<double> store;
        std::vector<double> flush;
        Times first;
        long firstPeak = 0;
        {
            LSF lsf(path.string(), 1);
            for (int n = 0; n < cycles; ++n) {
                // New samples every cycle, as a measurement brings them.
                for (auto& b : buffers) {
                    b[static_cast<std::size_t>(n) % b.size()] ^= 0x5a;
                }
                Times t = cycle(lsf, buffers, "2026-12-31T05:00:00.123456789+01:00");
                if (n == 0) {
                    first = t;
                    firstPeak = quellrec::testsupport::ownStatusKiB("VmHWM");
                    quellrec::testsupport::resetOwnPeak();
                } else {
                    store.push_back(t.store);
                    flush.push_back(t.flush);
                }
            }
        }
        const long steadyPeak = quellrec::testsupport::ownStatusKiB("VmHWM");
        const double fileMiB = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
        const double sampleMiB = static_cast<double>(samples * 2 * channelCount) / 1048576.0;
        std::printf("%zu samples x %d channels (16 bit), file %.2f MiB, %d cycles\n", samples,
                    channelCount, fileMiB, cycles);
        std::printf("first cycle:   store %9.3f ms   flush %9.3f ms\n", first.store * 1e3,
                    first.flush * 1e3);
        std::printf("steady median: store %9.3f ms   flush %9.3f ms   cycle %9.3f ms\n",
                    median(store) * 1e3, median(flush) * 1e3,
                    (median(store) + median(flush)) * 1e3);
        std::printf("peak memory above the sample buffers (%.2f MiB): first cycle %.2f MiB, "
                    "steady state %.2f MiB\n",
                    sampleMiB, (firstPeak - baseline) / 1024.0, (steadyPeak - baseline) / 1024.0);
        std::filesystem::remove(path);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lsf_cycle_bench: %s\n", e.what());
        return 1;
    }
}
