// What a FAT directory costs the logger's store. FAT keeps no index of a directory: every
// create, rename and delete searches its entries one by one, and every long name needs a
// short 8.3 alias that no other entry has. fusefat (the FAT driver in user space used here)
// names every alias "~N" with the lowest free N and searches the directory once for each N it
// tries, so a new file costs as many searches as there are aliases below the one it gets.
//
// For 100, 1000 and 10000 files in the destination, on a FAT32 image mounted with fusefat and
// on the machine's own file system, this times store cycles of the logger's OutputStore with
// files of a measurement's size (42 KB): the ring deleting the oldest file, the copy under the
// temporary name, the sync and the rename.
//
// In a ring that has turned, fusefat's aliases lie in slot order ~1 to ~size, and the file the
// ring deletes next holds ~(k+1) k cycles into a turn, so that cycle costs k+1 searches: the
// cost climbs through each turn and the cycle in the middle of a turn has the turn's median
// cost. Filling a directory through fusefat costs the square of that (20 minutes for 1000
// files, 10000 out of reach), so the FAT image gets its directory written before it is mounted
// (fat_image_fill.h), exactly as fusefat leaves it `--phases` of the way into a turn (default
// the middle), and up to `--cycles` cycles are timed from there (within `--cycle-budget`
// seconds, at least one). `--fill-through` instead fills through the driver from empty, as
// the native directory always is; with `--cycles 0` that times one whole turn.
//
// Usage: quellrec_fat_directory_bench [--sizes 100,1000,10000] [--phases 0.5]
//            [--cycles N (default 20; 0: one turn)] [--cycle-budget SECONDS (default 120)]
//            [--fill-through] [--fill-budget SECONDS] [--print-cycles] [--work DIRECTORY]
//            [--file-systems native,fat] [--fat-directory DIRECTORY]
// --work holds the images and the native directories (default: the temporary directory).
// --fat-directory measures on a FAT volume mounted there already (a stick with the kernel's
// driver, on the logger host; filled through it) instead of an image mounted with fusefat,
// which needs root (or the right to mount) and /dev/fuse.

#include "app/output_store.h"
#include "bench/fat_image_fill.h"
#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "tests/removable/support/fat_volume.h"
#include "testsupport/temp_dir.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;
using Clock = std::chrono::steady_clock;

namespace {

using namespace quellrec::app;
using namespace quellrec::lsf;

bool printCycles = false; // --print-cycles: each cycle's time as well

constexpr std::size_t measurementBytes = 42000;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Measurement names in time order: second `i` of `day`. The files already there are of
// older days than the bench's own.
constexpr const char* oldDay = "2020-01-01";
constexpr const char* recentDay = "2025-06-30";
constexpr const char* benchDay = "2026-12-31";
std::string nameOf(std::size_t i, const char* day) {
    return fmt::format("{}T{:02}-{:02}-{:02}-{:09}+0000_10001.lsf", day, i / 3600 % 24, i / 60 % 60,
                       i % 60, i);
}

// The directory of a ring of `size` files `phase` cycles into a turn, as fusefat leaves it
// after whole turns: the aliases ~1 to ~size in slot order (each new file takes the lowest
// free alias, which is the one its deleted predecessor freed, and the slots it freed), the
// first `phase` slots holding the files of this turn, the oldest file in slot `phase`.
std::vector<quellrec::bench::FilledEntry> ringAt(std::size_t size, std::size_t phase) {
    std::vector<quellrec::bench::FilledEntry> entries;
    for (std::size_t k = 0; k < size; ++k) {
        entries.push_back({nameOf(k, k < phase ? recentDay : oldDay), static_cast<unsigned>(k + 1),
                           static_cast<std::uint32_t>(measurementBytes)});
    }
    return entries;
}

struct Figures {
    std::size_t reached = 0;     // files in the destination before the cycles
    double lastFillMs = 0;       // the cost of writing the last file while filling
    std::vector<double> cycleMs; // one per store cycle
};

// Fills `directory` with `size` files through its file system (within `budget`); false when
// the budget ended first.
bool fill(const fs::path& directory, std::size_t size, std::chrono::seconds budget,
          Figures& figures) {
    const std::string bytes(measurementBytes, 'm');
    const auto fillEnd = Clock::now() + budget;
    for (std::size_t i = 0; i < size; ++i) {
        const auto start = Clock::now();
        std::ofstream out(directory / nameOf(i, oldDay), std::ios::binary);
        out << bytes;
        out.close();
        if (!out) {
            throw std::runtime_error("cannot fill " + directory.string());
        }
        figures.lastFillMs = millisecondsSince(start);
        figures.reached = i + 1;
        if (Clock::now() > fillEnd) {
            return i + 1 == size;
        }
    }
    return true;
}

// Times store cycles of a ring held at `size` files in `directory`, which holds them: `cycles`
// of them, or fewer where `budget` ends first (at least one).
void cycle(const fs::path& directory, const fs::path& working, std::size_t size, std::size_t cycles,
           std::chrono::seconds budget, Figures& figures) {
    figures.reached = size;
    // The ring held at `size` names: the space shows too little room while `size` are listed,
    // so every cycle, the first too, deletes the oldest before it stores, as the ring does at
    // its own limit. (Were the first cycle to delete nothing, it would add a file whose short
    // alias fusefat finds only after trying every one in use.)
    const OutputStore* ring = nullptr;
    OutputStore store(directory, [&](const fs::path& path) {
        fs::space_info info = fs::space(path);
        if (ring && ring->names().size() >= size) {
            info.available = 0;
        }
        return info;
    });
    ring = &store;
    auto settings = std::make_shared<LSF>(working.string(), 1);
    const auto end = Clock::now() + budget;
    for (std::size_t i = 0; i < cycles && (i == 0 || Clock::now() < end); ++i) {
        const auto start = Clock::now();
        store.ensureSpace(false);
        store.store(settings, nameOf(i, benchDay));
        figures.cycleMs.push_back(millisecondsSince(start));
        if (printCycles) {
            std::printf("cycle %zu: %.2f ms\n", i, figures.cycleMs.back());
        }
    }
}

Figures measure(const fs::path& directory, const fs::path& working, std::size_t size,
                std::size_t cycles, std::chrono::seconds fillBudget,
                std::chrono::seconds cycleBudget) {
    Figures figures;
    if (fill(directory, size, fillBudget, figures)) {
        cycle(directory, working, size, cycles, cycleBudget, figures);
    }
    return figures;
}

std::string describe(const Figures& figures, std::size_t size) {
    if (figures.reached < size) {
        return fmt::format("not reached: {} files within the fill budget, the last one took "
                           "{:.0f} ms to write",
                           figures.reached, figures.lastFillMs);
    }
    const double ms = median(figures.cycleMs);
    const double rate = 1000.0 / ms;
    return fmt::format("{:8.2f} ms a cycle (median of {}, slowest {:.2f}), at most {} cycles/s", ms,
                       figures.cycleMs.size(),
                       *std::max_element(figures.cycleMs.begin(), figures.cycleMs.end()),
                       rate < 10 ? fmt::format("{:.2g}", rate) : fmt::format("{:.0f}", rate));
}

std::vector<std::size_t> parseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        sizes.push_back(std::stoul(item));
        if (sizes.back() == 0) {
            throw std::invalid_argument("a ring holds at least one file");
        }
    }
    return sizes;
}

std::vector<double> parseFractions(const std::string& text) {
    std::vector<double> fractions;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const double fraction = std::stod(item);
        if (!(fraction >= 0 && fraction <= 1)) {
            throw std::invalid_argument("a point of the turn is a fraction from 0 to 1: " + item);
        }
        fractions.push_back(fraction);
    }
    return fractions;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {100, 1000, 10000};
    std::vector<double> phases = {0.5};
    std::size_t cycles = 20;
    std::chrono::seconds fillBudget(600);
    std::chrono::seconds cycleBudget(120);
    fs::path work = fs::temp_directory_path();
    bool native = true;
    bool fat = true;
    bool fillThrough = false;
    std::optional<fs::path> fatDirectory;
    std::string parsing;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            parsing = option;
            if (option == "--fill-through") {
                fillThrough = true;
                continue;
            }
            if (option == "--print-cycles") {
                printCycles = true;
                continue;
            }
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", option.c_str());
                return 2;
            }
            const std::string value = argv[++i];
            if (option == "--sizes") {
                sizes = parseSizes(value);
            } else if (option == "--phases") {
                phases = parseFractions(value);
            } else if (option == "--cycles") {
                cycles = std::stoul(value);
            } else if (option == "--fill-budget") {
                fillBudget = std::chrono::seconds(std::stol(value));
            } else if (option == "--cycle-budget") {
                cycleBudget = std::chrono::seconds(std::stol(value));
            } else if (option == "--work") {
                work = value;
            } else if (option == "--file-systems") {
                native = value.find("native") != std::string::npos;
                fat = value.find("fat") != std::string::npos;
            } else if (option == "--fat-directory") {
                fatDirectory = value;
            } else {
                std::fprintf(stderr, "unknown option %s\n", option.c_str());
                return 2;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bad value of %s: %s\n", parsing.c_str(), error.what());
        return 2;
    }
    const quellrec::testsupport::TempDir rootDirectory("quellrec-fat-bench", work);
    const fs::path& root = rootDirectory.path();
    const fs::path working = root / "tmp.lsf";
    lsftest::FileLayout layout;
    layout.extra.push_back(lsftest::dataChunk("PADX", lsftest::Bytes(measurementBytes - 64)));
    lsftest::writeLsf(working, layout);
    std::printf("store cycles with a measurement file of %ju bytes; up to %zu cycles (and %jd s) "
                "per figure%s\n",
                static_cast<std::uintmax_t>(fs::file_size(working)), cycles,
                static_cast<std::intmax_t>(cycleBudget.count()),
                cycles == 0 ? " (0: one turn of the ring)" : "");

    int status = 0;
    for (std::size_t size : sizes) {
        const std::size_t turn = cycles ? cycles : size;
        // A fresh directory (and volume) for each figure, so each starts from its own state.
        if (native) {
            const fs::path directory = root / fmt::format("native-{}", size);
            fs::create_directory(directory);
            const Figures figures =
                measure(directory, working, size, turn, fillBudget, cycleBudget);
            std::printf("%6zu files, machine's file system, from a fresh fill: %s\n", size,
                        describe(figures, size).c_str());
            fs::remove_all(directory);
        }
        if (fat && fatDirectory) {
            const fs::path directory = *fatDirectory / fmt::format("quellrec-bench-{}", size);
            fs::create_directory(directory);
            const Figures figures =
                measure(directory, working, size, turn, fillBudget, cycleBudget);
            std::printf("%6zu files, FAT at %s, from a fresh fill: %s\n", size,
                        fatDirectory->c_str(), describe(figures, size).c_str());
            fs::remove_all(directory);
        } else if (fat) {
            // Room for the files above the 1 GiB the ring keeps available.
            const std::uint64_t bytes =
                (1100ull << 20) + static_cast<std::uint64_t>(size + turn) * 65536;
            const fs::path image = root / fmt::format("fat-{}.img", size);
            const fs::path mountPoint = root / fmt::format("fat-{}", size);
            // Filled through fusefat from empty, or written into the image at a point of the
            // ring's turn, as fusefat leaves it after whole turns.
            std::vector<std::optional<double>> starts;
            if (fillThrough) {
                starts.push_back(std::nullopt);
            } else {
                starts.assign(phases.begin(), phases.end());
            }
            for (const std::optional<double>& start : starts) {
                const std::size_t phase =
                    start ? std::min(size - 1, static_cast<std::size_t>(*start * size)) : 0;
                std::function<void(const fs::path&)> prepare;
                if (start) {
                    prepare = [&](const fs::path& path) {
                        quellrec::bench::fillRootDirectory(path, ringAt(size, phase));
                    };
                }
                const std::string what =
                    start ? fmt::format("from cycle {} of the turn", phase) : "from a fresh fill";
                quellrec::removable::FatVolume volume(image, mountPoint, bytes, prepare);
                if (!volume.problem().empty()) {
                    std::printf("%6zu files, FAT32 (fusefat): not measured: %s\n", size,
                                volume.problem().c_str());
                    status = 1;
                    continue;
                }
                Figures figures;
                if (start) {
                    cycle(volume.mountPoint(), working, size, turn, cycleBudget, figures);
                } else {
                    figures =
                        measure(volume.mountPoint(), working, size, turn, fillBudget, cycleBudget);
                }
                std::printf("%6zu files, FAT32 (fusefat), %s: %s\n", size, what.c_str(),
                            describe(figures, size).c_str());
                std::fflush(stdout);
            }
        }
        std::fflush(stdout);
    }
    return status;
}
