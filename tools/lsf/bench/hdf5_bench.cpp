// How fast `lsf export --hdf5` and `lsf export -o DIRECTORY` go through a
// directory of measurements like the demo's: 1000 files (or the number given
// as the argument) of two channels of 10000 12-bit samples each, 42 KB.
#include "demo_measurements.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quellrec::tools::lsf::bench;
namespace fs = std::filesystem;

template <class Work>
double seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds up the entries directly in `dir`, without going into directories below it.
std::uintmax_t bytesIn(const fs::path& dir) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        bytes += entry.file_size();
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, which the check below refuses along with negative
    // counts.
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    // mkdtemp needs the six X at the end and writes the name it chose over them in place, so
    // `pattern` is the real path afterwards. The count is tested first, so a bad one leaves no
    // directory behind.
    std::string pattern = (fs::temp_directory_path() / "lsf-hdf5-bench-XXXXXX").string();
    if (files <= 0 || ::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const fs::path dir = pattern;
    try {
        // The inputs get a directory of their own, so that the exports written beside it are
        // neither read as input nor counted in its size.
        const fs::path data = dir / "data";
        fs::create_directory(data);
        makeDemoMeasurements(data, static_cast<std::size_t>(files));
        const double input = static_cast<double>(bytesIn(data));
        const std::string h5 = (dir / "night.h5").string();
        const std::string csv = (dir / "csv").string();
        // Twice each, interleaved: the first run also warms the page cache.
        std::vector<double> hdf5Runs, csvRuns;
        for (int run = 0; run < 3; ++run) {
            hdf5Runs.push_back(seconds([&] { runTool({"export", "--hdf5", h5, data.string()}); }));
            csvRuns.push_back(seconds([&] { runTool({"export", "-o", csv, data.string()}); }));
        }
        std::sort(hdf5Runs.begin(), hdf5Runs.end());
        std::sort(csvRuns.begin(), csvRuns.end());
        // After sorting, index 1 is the middle of the three runs: 1.9, 1.2 and 1.3 s give 1.3 s,
        // so one slow first run does not show. The index has to follow the number of runs.
        const double hdf5 = hdf5Runs[1];
        const double csvTime = csvRuns[1];
        fmt::print("input: {} files, {:.1f} MB ({:.0f} KB each)\n", files, input / 1e6,
                   input / files / 1e3);
        fmt::print("export --hdf5: {:.2f} s, {:.0f} files/s, {:.1f} MB/s of input; {:.1f} MB of "
                   "HDF5 ({:.0f}% of the input)\n",
                   hdf5, files / hdf5, input / hdf5 / 1e6,
                   static_cast<double>(fs::file_size(h5)) / 1e6,
                   100.0 * static_cast<double>(fs::file_size(h5)) / input);
        fmt::print("export -o DIRECTORY (CSV): {:.2f} s, {:.0f} files/s; {:.1f} MB of CSV\n",
                   csvTime, files / csvTime, static_cast<double>(bytesIn(csv)) / 1e6);
        fmt::print("(median of 3 runs each)\n");
    } catch (const std::exception& e) {
        fmt::print(stderr, "lsf_hdf5_bench: {}\n", e.what());
        // Nothing else removes the directory that mkdtemp made, so both ways out of main() do it.
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
