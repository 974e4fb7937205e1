// How long `lsf summary` takes over a ring of demo measurements, side by side
// with `cat` of the same files, and how much memory it takes for a tenth of
// them and for all: it should stay close to the time of reading the files
// and flat in memory. Then the two ways of reading a measurement, the
// logger's loading code on a private copy and the bytes straight, per file.
//
//   lsf_summary_bench [FILES] [--keep DIR]
//
// FILES (default 10000) demo measurements of 42 KB are made first, as the
// logger stores them; --keep DIR makes them in DIR and leaves them there.
#include "bench_directory.h"
#include "demo_measurements.h"
#include "program_runs.h"
#include "tools/lsf/files/file_io.h"
#include "tools/lsf/files/measurement.h"
#include "tools/lsf/files/measurement_files.h"
#include "tools/lsf/summary/summary.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quellrec::tools::lsf;
using quellrec::tools::lsf::bench::makeDemoMeasurements;
using quellrec::tools::lsf::bench::median;
using quellrec::tools::lsf::bench::ProgramRun;
using quellrec::tools::lsf::bench::runProgram;

template <class Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runBench(const fs::path& dir, std::size_t count) {
    std::size_t present = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        present += entry.path().extension() == ".lsf";
    }
    if (present < count) {
        fmt::print("making {} demo measurements in {} ...\n", count, dir.string());
        makeDemoMeasurements(dir, count);
    }
    const std::vector<std::string> files = collectMeasurementFiles({dir.string()});
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) {
        bytes += fs::file_size(file);
    }
    fmt::print("{} files, {:.1f} MB ({:.1f} kB each)\n", files.size(),
               static_cast<double>(bytes) / 1e6,
               static_cast<double>(bytes) / 1e3 / static_cast<double>(files.size()));

    // Side by side: cat, then the summary, in turns; the first pair warms
    // the page cache and is not counted.
    std::vector<std::string> cat{"cat"};
    cat.insert(cat.end(), files.begin(), files.end());
    const std::vector<std::string> summary{LSF_TOOL_PATH, "summary", dir.string()};
    std::vector<double> catTimes, summaryTimes, ratios;
    long peak = 0;
    for (int round = 0; round < 8; ++round) {
        const ProgramRun a = runProgram(cat);
        const ProgramRun b = runProgram(summary);
        if (round > 0) {
            catTimes.push_back(a.seconds);
            summaryTimes.push_back(b.seconds);
            ratios.push_back(b.seconds / a.seconds);
            peak = std::max(peak, b.peakKilobytes);
        }
    }
    fmt::print("cat FILES > /dev/null:     median {:.3f} s (min {:.3f}, max {:.3f})\n",
               median(catTimes), *std::min_element(catTimes.begin(), catTimes.end()),
               *std::max_element(catTimes.begin(), catTimes.end()));
    fmt::print("lsf summary DIR > /dev/null: median {:.3f} s (min {:.3f}, max {:.3f}), peak "
               "memory {:.1f} MB\n",
               median(summaryTimes), *std::min_element(summaryTimes.begin(), summaryTimes.end()),
               *std::max_element(summaryTimes.begin(), summaryTimes.end()),
               static_cast<double>(peak) / 1024);
    fmt::print("summary / cat, pair by pair: median {:.2f} (min {:.2f}, max {:.2f})\n",
               median(ratios), *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end()));

    // Memory for a tenth of the files, given one by one.
    std::vector<std::string> tenth{LSF_TOOL_PATH, "summary"};
    tenth.insert(tenth.end(), files.begin(),
                 files.begin() + static_cast<std::ptrdiff_t>(files.size() / 10));
    const ProgramRun fewer = runProgram(tenth);
    fmt::print("peak memory: {:.1f} MB for {} files, {:.1f} MB for {}\n",
               static_cast<double>(fewer.peakKilobytes) / 1024, files.size() / 10,
               static_cast<double>(peak) / 1024, files.size());

    // The two readers, in this process, over up to 1000 of the files.
    const std::size_t sample = std::min<std::size_t>(files.size(), 1000);
    // Counted, so that none of the work is left out as unused.
    std::size_t channels = 0, fromBytes = 0, read = 0;
    const double loaded = seconds([&] {
        for (std::size_t i = 0; i < sample; ++i) {
            channels += summariseFile(readMeasurements(files[i])).channels.size();
        }
    });
    std::vector<std::uint8_t> buffer;
    const double direct = seconds([&] {
        for (std::size_t i = 0; i < sample; ++i) {
            readFileInto(files[i], buffer);
            fromBytes += summariseFile(readMeasurementsFromBytes(files[i], buffer)).channels.size();
        }
    });
    const double readOnly = seconds([&] {
        for (std::size_t i = 0; i < sample; ++i) {
            readFileInto(files[i], buffer);
            read += buffer.size() > 0;
        }
    });
    if (fromBytes != channels || read != sample) {
        throw std::runtime_error("the two readers do not find the same channels");
    }
    fmt::print("per file, read and summarised ({} files, {} channels):\n", sample, channels);
    fmt::print("  loaded as the logger does (private copy):  {:.1f} us\n",
               loaded / static_cast<double>(sample) * 1e6);
    fmt::print("  from its bytes, read once:                  {:.1f} us\n",
               direct / static_cast<double>(sample) * 1e6);
    fmt::print("  only reading the bytes:                     {:.1f} us\n",
               readOnly / static_cast<double>(sample) * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t count = 10000;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            count = std::stoul(arg);
        }
    }
    int status = 0;
    try {
        const quellrec::tools::lsf::bench::BenchDirectory directory(keep, "lsf-summary-bench");
        runBench(directory.path(), count);
    } catch (const std::exception& e) {
        fmt::print(stderr, "lsf_summary_bench: {}\n", e.what());
        status = 1;
    }
    return status;
}
