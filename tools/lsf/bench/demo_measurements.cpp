/*
 * Builds one settings file from the demo JSON with the lsf tool, run in this process, then writes
 * new samples into that working file for each measurement and copies it out under a name made from
 * its time. The working file stays open through the whole loop and is removed at the end.
 */
#include "demo_measurements.h"

#include "lsf/lsf.h"
#include "lsf/measurement_name.h"
#include "tools/lsf/cli.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quellrec::tools::lsf::bench {

namespace fs = std::filesystem;
using namespace quellrec::lsf;

namespace {

constexpr std::uint64_t samplesPerChannel = 10000;

} // namespace

void runTool(const std::vector<std::string>& args) {
    // runLsfTool skips argv[0], so a name has to fill that place.
    std::vector<const char*> argv{"lsf"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out, err;
    if (runLsfTool(static_cast<int>(argv.size()), argv.data(), out, err) != 0) {
        throw std::runtime_error(err.str());
    }
}

void makeDemoMeasurements(const fs::path& dir, std::size_t count) {
    const std::string working = (dir / "working.lsf.tmp").string();
    runTool({"build", QUELLREC_DEMO_JSON, "-o", working});
    LSF lsf(working, 1);
    ScopeSection& scope = *lsf.scopeSection();
    // The seed is fixed and the generator lives outside the loops, so the noise differs from file
    // to file but repeats from run to run.
    std::mt19937 noise(1);
    std::normal_distribution<double> jitter(0, 20);
    std::vector<std::uint16_t> raw(samplesPerChannel);
    for (std::size_t file = 0; file < count; ++file) {
        const std::int64_t second = 1798693200 + static_cast<std::int64_t>(file);
        const std::string time =
            fmt::format("2026-12-31T{:02}:{:02}:{:02}.{:09}+0000", second / 3600 % 24,
                        second / 60 % 60, second % 60, 123456789);
        scope.setTime(time);
        for (ChannelSection& section : scope.channels()) {
            const bool generator = section.number() == 1;
            const double range = generator ? 2.0 : 1.0;
            for (std::uint64_t i = 0; i < samplesPerChannel; ++i) {
                // 1 MHz: the generator's 1 kHz sine of 1 V, or 500 Hz of 0.2 V with noise.
                const double t = static_cast<double>(i) / 1e6;
                const double volts =
                    generator ? std::sin(2 * M_PI * 1000 * t) : 0.2 * std::sin(2 * M_PI * 500 * t);
                // Half the range is 2048 counts: the generator's 1 V peak in a range of 2 V is
                // 1024 counts, stored as 3072. The jitter is in counts, not volts.
                const double counts = volts / range * 2048 + (generator ? 0 : jitter(noise));
                raw[i] = static_cast<std::uint16_t>(
                    std::clamp<long>(2048 + std::lround(counts), 0, 4095));
            }
            section.setTime(time);
            section.setSampleRate(1e6);
            section.setResolution(12);
            section.setSampleCount(samplesPerChannel);
            section.storeSamples(std::as_bytes(std::span(raw)), 32, -range, range - range / 2048, 0,
                                 2048, 4095);
        }
        // The copy reads the working file by its path, so the flush has to come first.
        lsf.flush();
        fs::copy(working, dir / quellrec::lsf::measurementFileName(time, "12345"),
                 fs::copy_options::overwrite_existing);
    }
    fs::remove(working);
}

} // namespace quellrec::tools::lsf::bench
