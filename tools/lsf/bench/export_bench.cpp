// How long `lsf export` and `lsf plot` take for long records: a file with
// two channels of 10 million 16-bit samples each.
#include "lsf/lsf.h"
#include "testsupport/temp_dir.h"
#include "tools/lsf/cli.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::tools::lsf;

// At the 1e8 samples per second set below this is a record of 0.1 s, and 20 MB of raw values per
// channel.
constexpr std::uint64_t sampleCount = 10'000'000;

// Fails by exception with the tool's own messages, so a status that is returned is always 0. The
// result goes to `out`, which lets main() send it to a file while it is timed.
int runTool(const std::vector<std::string>& args, std::ostream& out) {
    std::vector<const char*> argv{"lsf"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream err;
    const int status = runLsfTool(static_cast<int>(argv.size()), argv.data(), out, err);
    if (status != 0) {
        throw std::runtime_error(err.str());
    }
    return status;
}

// Has the tool build a settings file for two channels from a JSON text, then opens that file and
// stores the samples in it.
void makeMeasurement(const std::filesystem::path& dir, const std::string& file) {
    const std::string channel = R"({"number": N, "sampler": {"next": {"sample_rate": 1e8,
        "resolution": 12}}, "trigger": {"next": {"pre_sample_ratio": 0.5}}})";
    std::string channels;
    for (const char* n : {"1", "2"}) {
        // The only capital N in the text is the placeholder, so the first match is the right one;
        // a capital N added before it would break this.
        std::string one = channel;
        one.replace(one.find('N'), 1, n);
        channels += (channels.empty() ? "" : ",") + one;
    }
    const std::string description = (dir / "bench.json").string();
    // The unnamed stream is closed at the end of this statement, so the description is complete on
    // disk before the build reads it.
    std::ofstream(description) << R"({"oscilloscope": {"channels": [)" << channels << "]}}";
    std::ostringstream ignored;
    runTool({"build", description, "-o", file}, ignored);

    LSF lsf(file, 1);
    ScopeSection& scope = *lsf.scopeSection();
    scope.setTime("2026-12-31T06:00:00.000000000+0000");
    for (ChannelSection& section : scope.channels()) {
        std::vector<std::uint16_t> raw(sampleCount);
        for (std::uint64_t i = 0; i < sampleCount; ++i) {
            const double phase = 2 * M_PI * static_cast<double>(i) / 100'000.0;
            // One period takes 100'000 samples, so the record holds 100 of them. The values run
            // from 248 to 3848, within the 12 bits, and need no clamping.
            raw[i] = static_cast<std::uint16_t>(2048 + std::lround(1800 * std::sin(phase)));
        }
        section.setSampleRate(1e8);
        section.setResolution(12);
        section.setSampleCount(sampleCount);
        section.storeSamples(std::as_bytes(std::span(raw)), 32, -2.0, 2.0 - 2.0 / 2048, 0, 2048,
                             4095);
    }
    // main() has the tool read this file by its path next, so the samples have to be written out
    // here.
    lsf.flush();
}

template <class Work>
double seconds(Work work) {
    // The steady clock does not jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    try {
        const quellrec::testsupport::TempDir directory("lsf-bench");
        const std::filesystem::path& dir = directory.path();
        const std::string file = (dir / "measurement.lsf").string();
        makeMeasurement(dir, file);
        const std::string csv = (dir / "measurement.csv").string();
        // The stream is opened and closed inside the timed work, so writing out its last buffer
        // counts too.
        const double exportBoth = seconds([&] {
            std::ofstream out(csv, std::ios::binary);
            runTool({"export", file}, out);
        });
        // Taken now because the next export truncates and rewrites the same file.
        const auto csvBytes = std::filesystem::file_size(csv);
        const double exportOne = seconds([&] {
            std::ofstream out(csv, std::ios::binary);
            runTool({"export", file, "--channel", "1"}, out);
        });
        std::ostringstream ignored;
        const std::string svg = (dir / "plot.svg").string();
        const double plot = seconds([&] { runTool({"plot", file, "-o", svg}, ignored); });
        // A row holds one point in time with both channels, so the rows are sampleCount and not
        // twice that: 10 million in 2 s are 5.0 M rows/s.
        fmt::print("export, 2 channels x {} samples: {:.2f} s ({:.0f} MB of CSV, {:.1f} M "
                   "rows/s)\n",
                   sampleCount, exportBoth, static_cast<double>(csvBytes) / 1e6,
                   static_cast<double>(sampleCount) / exportBoth / 1e6);
        fmt::print("export --channel 1, {} samples: {:.2f} s\n", sampleCount, exportOne);
        fmt::print("plot, 2 channels x {} samples: {:.2f} s ({} bytes of SVG)\n", sampleCount, plot,
                   std::filesystem::file_size(svg));
    } catch (const std::exception& e) {
        fmt::print(stderr, "lsf_export_bench: {}\n", e.what());
        return 1;
    }
    return 0;
}
