// How long `lsf metrics` takes over a full ring of measurement names, side by
// side with `ls -f` of the same directory: it reads names only, so it should
// stay close to listing the directory (the goal: within 3 times).
//
//   lsf_metrics_bench [NAMES] [--rounds N] [--keep DIR]
//
// NAMES (default 10000) files under the logger's measurement names, 42 KB
// each as the demo's (sparse: their contents are never read), one every
// 12 ms; --keep DIR makes them in DIR and leaves them there. The two
// commands run in turns, N rounds (default 21) after one round that warms
// the caches, the order swapped every round; the figures are medians.
#include "bench_directory.h"
#include "program_runs.h"
#include "tools/lsf/metrics/ring_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quellrec::tools::lsf;
using bench::median;
using bench::runProgram;

constexpr off_t demoFileBytes = 42'800;

void makeNames(const fs::path& dir, std::size_t count) {
    const std::int64_t start = 1'798'693'200'000; // 2026-12-31T05:00:00Z in milliseconds
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t ms = start + static_cast<std::int64_t>(i) * 12;
        const std::int64_t s = ms / 1000;
        const std::string name =
            fmt::format("2026-12-31T{:02}-{:02}-{:02}-{:03}000000+0000_12345.lsf", s / 3600 % 24,
                        s / 60 % 60, s % 60, ms % 1000);
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, demoFileBytes) != 0) {
            throw std::runtime_error("cannot make " + name);
        }
        ::close(fd);
    }
}

struct Series {
    std::vector<double> seconds;
    void print(const char* what) const {
        fmt::print("{:<34} median {:6.2f} ms (min {:.2f}, max {:.2f})\n", what,
                   median(seconds) * 1e3, *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                   *std::max_element(seconds.begin(), seconds.end()) * 1e3);
    }
};

int runBench(const fs::path& dir, std::size_t count, int rounds) {
    const fs::path ring = dir / "ring";
    fs::create_directories(ring);
    std::size_t present = 0;
    for (const auto& entry : fs::directory_iterator(ring)) {
        present += entry.path().extension() == ".lsf";
    }
    if (present < count) {
        fmt::print("making {} measurement names in {} ...\n", count, ring.string());
        makeNames(ring, count);
    }
    const std::string output = (dir / "ring.prom").string();
    const std::vector<std::string> ls{"ls", "-f", ring.string()};
    const std::vector<std::string> metrics{LSF_TOOL_PATH, "metrics", ring.string(), "-o", output};
    // The start of the program alone, for what the listing adds to it.
    const std::vector<std::string> help{LSF_TOOL_PATH, "--help"};

    Series lsTimes, metricsTimes, helpTimes, ratios;
    for (int round = 0; round <= rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = runProgram(ls).seconds;
            b = runProgram(metrics).seconds;
        } else {
            b = runProgram(metrics).seconds;
            a = runProgram(ls).seconds;
        }
        const double h = runProgram(help).seconds;
        if (round == 0) {
            continue;
        }
        lsTimes.seconds.push_back(a);
        metricsTimes.seconds.push_back(b);
        helpTimes.seconds.push_back(h);
        ratios.seconds.push_back(b / a);
    }
    // The listing itself, in this process, without the start of a program.
    Series inProcess;
    RingFigures figures;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        figures = ringFigures(ring.string());
        inProcess.seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (figures.files != count) {
        throw std::runtime_error(
            fmt::format("lsf metrics counts {} measurement files, not {}", figures.files, count));
    }
    fmt::print("{} measurement names, {} rounds, the page cache warm:\n", count, rounds);
    lsTimes.print("ls -f DIR > /dev/null:");
    metricsTimes.print("lsf metrics DIR -o FILE.prom:");
    helpTimes.print("lsf --help (the program's start):");
    inProcess.print("the ring's figures in-process:");
    const double ratio = median(ratios.seconds);
    fmt::print("metrics / ls -f, pair by pair: median {:.2f} (min {:.2f}, max {:.2f}); goal: "
               "within 3: {}\n",
               ratio, *std::min_element(ratios.seconds.begin(), ratios.seconds.end()),
               *std::max_element(ratios.seconds.begin(), ratios.seconds.end()),
               ratio <= 3 ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t count = 10000;
    int rounds = 21;
    std::optional<fs::path> keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::stoi(argv[++i]);
        } else {
            count = std::stoul(arg);
        }
    }
    int status = 1;
    try {
        const bench::BenchDirectory directory(keep, "lsf-metrics-bench");
        status = runBench(directory.path(), count, std::max(rounds, 1));
    } catch (const std::exception& e) {
        fmt::print(stderr, "lsf_metrics_bench: {}\n", e.what());
    }
    return status;
}
