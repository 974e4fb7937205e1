// The store alone: OutputStore::store of a working file of BYTES bytes, COUNT times a round
// under new names, five rounds; prints the median and the range of the rounds' times per
// store. Run it on the file system to be judged (a tmpfs shows the CPU and system-call cost,
// a disk adds the sync).
// Usage: app_store_bench DIRECTORY [BYTES] [COUNT]   (defaults: 42000, the demo's file; 400)
// DIRECTORY is made afresh and removed at the end.

#include "app/output_store.h"
#include "lsf/lsf.h"
#include "lsf/riff.h"
#include "lsf/riff_builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quellrec::lsf;
using namespace quellrec::app;
} // namespace

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_store_bench DIRECTORY [BYTES] [COUNT]\n");
        return 2;
    }
    try {
        const fs::path work = argv[1];
        const std::size_t bytes = argc > 2 ? std::stoull(argv[2]) : 42000;
        const int count = argc > 3 ? std::stoi(argv[3]) : 400;
        fs::remove_all(work);
        fs::create_directories(work / "data");
        // Through lsf/, as the tools build files: the bench builds against any core library.
        RiffListBuilder root(riffId("LSF "));
        root.addList(riffId("XTRA")).addData(riffId("DATA"), std::vector<std::uint8_t>(bytes, 7));
        const std::vector<std::uint8_t> file = root.bytes();
        std::ofstream(work / "tmp.lsf", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        std::vector<double> rounds;
        {
            const auto settings = std::make_shared<LSF>((work / "tmp.lsf").string(), 1);
            OutputStore store(work / "data");
            for (int round = 0; round < 5; ++round) {
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < count; ++i) {
                    store.store(settings, std::to_string(round) + "-" + std::to_string(i) + ".lsf");
                }
                const std::chrono::duration<double, std::micro> took =
                    std::chrono::steady_clock::now() - start;
                rounds.push_back(took.count() / count);
            }
        }
        std::sort(rounds.begin(), rounds.end());
        std::printf(
            "%zu bytes, %d stores a round: median %.1f us per store (rounds %.1f to %.1f)\n", bytes,
            count, rounds[rounds.size() / 2], rounds.front(), rounds.back());
        fs::remove_all(work);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "app_store_bench: %s\n", error.what());
        return 1;
    }
}
