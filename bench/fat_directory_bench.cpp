// What a FAT directory costs the logger's store. FAT keeps no index of a directory: every
// create, rename and delete searches its entries one by one, and every long name needs a
// short 8.3 alias that no other entry has, which takes more searches when all names begin
// alike (as measurement names do). So a store cycle slows as the ring fills.
//
// For 100, 1000 and 10000 files in the destination, on a FAT32 image mounted with fusefat and
// on the machine's own file system, this fills the destination through the file system
// itself with files of a measurement's size (42 KB) under measurement names, then times store
// cycles of the logger's OutputStore at that size: the ring deleting the oldest file, the copy
// under the temporary name, the sync and the rename. By default as many cycles as the ring
// holds, one whole turn, because a driver's cost can depend on which file the ring deletes
// (fusefat's short names: the one freed by the oldest file is found after as many searches as
// it is old). Filling stops at a time budget, and a size not reached is reported with the cost
// of the last fill step instead.
//
// Usage: quellrec_fat_directory_bench [--sizes 100,1000,10000] [--cycles N (default: size)]
//            [--fill-budget SECONDS] [--work DIRECTORY] [--file-systems native,fat]
//            [--fat-directory DIRECTORY]
// --work holds the images and the native directories (default: the temporary directory).
// --fat-directory measures on a FAT volume mounted there already (a stick with the kernel's
// driver, on the logger host) instead of an image mounted with fusefat, which needs root (or
// the right to mount) and /dev/fuse.

#include "app/output_store.h"
#include "lsf/lsf.h"
#include "lsf/tests/support/lsf_builder.h"
#include "tests/removable/support/fat_volume.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::app;
} // namespace

namespace fs = std::filesystem;
namespace lsftest = quellrec::lsf::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t measurementBytes = 42000;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Measurement names in time order: second `i` of an old day, or of the bench's own day.
std::string nameOf(std::size_t i, bool old) {
    return fmt::format("{}T{:02}-{:02}-{:02}-{:09}+0000_10001.lsf",
                       old ? "2020-01-01" : "2026-12-31", i / 3600 % 24, i / 60 % 60, i % 60, i);
}

struct Figures {
    std::size_t reached = 0;     // files in the destination before the cycles
    double lastFillMs = 0;       // the cost of writing the last file while filling
    std::vector<double> cycleMs; // one per store cycle
};

// Fills `directory` with `size` files (within `budget`), then times `cycles` store cycles of
// a ring held at `size` files.
Figures measure(const fs::path& directory, const fs::path& working, std::size_t size,
                std::size_t cycles, std::chrono::seconds budget) {
    Figures figures;
    const std::string bytes(measurementBytes, 'm');
    const auto fillEnd = Clock::now() + budget;
    for (std::size_t i = 0; i < size; ++i) {
        const auto start = Clock::now();
        std::ofstream out(directory / nameOf(i, true), std::ios::binary);
        out << bytes;
        out.close();
        if (!out) {
            throw std::runtime_error("cannot fill " + directory.string());
        }
        figures.lastFillMs = millisecondsSince(start);
        figures.reached = i + 1;
        if (Clock::now() > fillEnd) {
            return figures;
        }
    }
    // The ring held at `size` names: the space shows too little room while more are listed,
    // so ensureSpace deletes the oldest exactly as at its own limit of 10000.
    const OutputStore* ring = nullptr;
    OutputStore store(directory, [&](const fs::path& path) {
        fs::space_info info = fs::space(path);
        if (ring && ring->names().size() > size) {
            info.available = 0;
        }
        return info;
    });
    ring = &store;
    auto settings = std::make_shared<LSF>(working.string(), 1);
    for (std::size_t i = 0; i < cycles; ++i) {
        const auto start = Clock::now();
        store.ensureSpace(false);
        store.store(settings, nameOf(i, false));
        figures.cycleMs.push_back(millisecondsSince(start));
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
    return fmt::format("{:8.2f} ms a cycle (median of {}, slowest {:.2f}), at most {:.0f} "
                       "cycles/s",
                       ms, figures.cycleMs.size(),
                       *std::max_element(figures.cycleMs.begin(), figures.cycleMs.end()),
                       1000.0 / ms);
}

std::vector<std::size_t> parseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        sizes.push_back(std::stoul(item));
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {100, 1000, 10000};
    std::size_t cycles = 0; // one turn of the ring
    std::chrono::seconds budget(600);
    fs::path work = fs::temp_directory_path();
    bool native = true;
    bool fat = true;
    std::optional<fs::path> fatDirectory;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--sizes") {
            sizes = parseSizes(value);
        } else if (option == "--cycles") {
            cycles = std::stoul(value);
        } else if (option == "--fill-budget") {
            budget = std::chrono::seconds(std::stol(value));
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
    std::string pattern = (work / "quellrec-fat-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path working = root / "tmp.lsf";
    lsftest::FileLayout layout;
    layout.extra.push_back(lsftest::dataChunk("PADX", lsftest::Bytes(measurementBytes - 64)));
    lsftest::writeLsf(working, layout);
    std::printf("store cycles with a measurement file of %ju bytes, %s\n",
                static_cast<std::uintmax_t>(fs::file_size(working)),
                cycles ? fmt::format("{} cycles per size", cycles).c_str()
                       : "one turn of the ring (as many cycles as files) per size");

    int status = 0;
    for (std::size_t size : sizes) {
        const std::size_t turn = cycles ? cycles : size;
        // A fresh directory (and volume) for each size, so each starts empty.
        if (native) {
            const fs::path directory = root / fmt::format("native-{}", size);
            fs::create_directory(directory);
            const Figures figures = measure(directory, working, size, turn, budget);
            std::printf("%6zu files, machine's file system: %s\n", size,
                        describe(figures, size).c_str());
            fs::remove_all(directory);
        }
        if (fat && fatDirectory) {
            const fs::path directory = *fatDirectory / fmt::format("quellrec-bench-{}", size);
            fs::create_directory(directory);
            const Figures figures = measure(directory, working, size, turn, budget);
            std::printf("%6zu files, FAT at %s: %s\n", size, fatDirectory->c_str(),
                        describe(figures, size).c_str());
            fs::remove_all(directory);
        } else if (fat) {
            // Room for the files above the 1 GiB the ring keeps available.
            const std::uint64_t bytes =
                (1100ull << 20) + static_cast<std::uint64_t>(size + turn) * 65536;
            removable::FatVolume volume(root / fmt::format("fat-{}.img", size),
                                        root / fmt::format("fat-{}", size), bytes);
            if (!volume.problem().empty()) {
                std::printf("%6zu files, FAT32 (fusefat): not measured: %s\n", size,
                            volume.problem().c_str());
                status = 1;
                continue;
            }
            const Figures figures = measure(volume.mountPoint(), working, size, turn, budget);
            std::printf("%6zu files, FAT32 (fusefat):         %s\n", size,
                        describe(figures, size).c_str());
        }
        std::fflush(stdout);
    }
    fs::remove_all(root);
    return status;
}
