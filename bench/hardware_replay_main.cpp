// The simulator's share of the logger's memory: the hardware calls of the measurement
// cycle alone, in a process of their own, with the peak resident size before the library
// starts, after the first cycle and after the last.
// Usage: quellrec_bench_replay SETTINGS DIRECTORY RECORD_LENGTH CYCLES
// (the scenario is written into DIRECTORY; prints one JSON line)
//        quellrec_bench_replay --load-only | --enumerate-leds
// (returns at once, or after listing the LEDs as the logger does: processes that load the
// logger's libraries, for the start-up figures)

#include "bench/hardware_replay.h"
#include "bench/logger_process.h"
#include "status/led_enumeration.h"
#include "testsupport/process_figures.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <string>

using namespace quellrec::bench;

int main(int argc, char** argv) {
    try {
        if (argc == 2 && std::string(argv[1]) == "--load-only") {
            return 0;
        }
        if (argc == 2 && std::string(argv[1]) == "--enumerate-leds") {
            quellrec::status::enumerateLEDs();
            return 0;
        }
        if (argc != 5) {
            std::fprintf(stderr, "usage: %s SETTINGS DIRECTORY RECORD_LENGTH CYCLES\n", argv[0]);
            return 2;
        }
        const std::filesystem::path directory = argv[2];
        const RunFiles files{argv[1], directory / "tmp.lsf", directory / "data",
                             directory / "statuslog.txt"};
        std::filesystem::create_directories(files.destination);
        const long long startKiB = quellrec::testsupport::ownStatusKiB("VmHWM");
        long long firstKiB = -1;
        const int cycles = std::stoi(argv[4]);
        const ReplayRun run = replayHardwareCalls(
            files, directory / "scenario.json", std::stoull(argv[3]), cycles, {}, [&](int done) {
                if (done == 1) {
                    firstKiB = quellrec::testsupport::ownStatusKiB("VmHWM");
                }
            });
        const nlohmann::json figures{{"start_kib", startKiB},
                                     {"first_kib", firstKiB},
                                     {"steady_kib", quellrec::testsupport::ownStatusKiB("VmHWM")},
                                     {"buffer_bytes", run.bufferBytes},
                                     {"cycles", run.cycles.size()}};
        std::printf("%s\n", figures.dump().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quellrec_bench_replay: %s\n", error.what());
        return 1;
    }
}
