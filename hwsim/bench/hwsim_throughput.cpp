// The simulator's own costs, as the logger's figures include them: reads of 10
// million samples on two channels for several signals, also drifting ones (the first read, which
// computes the record, then the following reads), the memory the simulator keeps
// for the records, and the cost of a call while no trace is written.
#include <lumvex/hw.h>

#include "hwsim/bench/bench_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t samples = 10'000'000;
constexpr int repeats = 10;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Case {
    const char* what;
    std::uint32_t rawType;
    std::size_t bytesPerSample;
    double sampleRate;
    const char* signal; // the channels' "signal" object
};

class Library {
public:
    Library(const std::filesystem::path& scenario, const std::string& text) {
        std::ofstream(scenario) << text;
        setenv("LUMVEX_HW_SIM", scenario.c_str(), 1);
        unsetenv("LUMVEX_HW_TRACE");
        lumvex_hw_init();
        lumvex_hw_devicelist_update();
        const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);
        scope = lumvex_hw_devicelistitem_open_oscilloscope(item);
        lumvex_hw_object_close(item);
    }
    ~Library() { lumvex_hw_fini(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    lumvex_hw_handle scope = 0;
};

bool readRecords(const Case& c, const std::filesystem::path& dir) {
    const std::string channel = R"({"raw_type": )" + std::to_string(c.rawType) +
                                R"(, "range": 4, "signal": )" + c.signal + "}";
    const Library library(dir / "scenario.json",
                          R"({"devices": [{"record_length": )" + std::to_string(samples) +
                              R"(, "sample_rate": )" + std::to_string(c.sampleRate) +
                              R"(, "channels": [)" + channel + ", " + channel + "]}]}");
    // The caller's buffers are touched before the clock starts, as the logger's are.
    std::vector<std::vector<std::byte>> buffers(2);
    for (auto& buffer : buffers) {
        buffer.assign(samples * c.bytesPerSample, std::byte{1});
    }
    void* table[] = {buffers[0].data(), buffers[1].data()};
    lumvex_hw_oscilloscope_start(library.scope);
    if (!lumvex_hw_oscilloscope_is_data_ready(library.scope)) {
        std::fprintf(stderr, "no data\n");
        return false;
    }
    const long long residentBefore = hwsim::bench::ownStatusKiB("VmRSS");
    auto start = Clock::now();
    std::uint64_t read = lumvex_hw_oscilloscope_get_data_raw(library.scope, table, 2, 0, samples);
    const double first = secondsSince(start);
    const long long simulatorKiB = hwsim::bench::ownStatusKiB("VmRSS") - residentBefore;

    std::vector<double> times;
    for (int i = 0; i < repeats && read == samples; ++i) {
        start = Clock::now();
        read = lumvex_hw_oscilloscope_get_data_raw(library.scope, table, 2, 0, samples);
        times.push_back(secondsSince(start));
    }
    if (read != samples) {
        std::fprintf(stderr, "read %llu samples, status %d\n",
                     static_cast<unsigned long long>(read), lumvex_hw_get_last_status());
        return false;
    }
    std::sort(times.begin(), times.end());
    const double copy = times[times.size() / 2];
    const double bytes = 2.0 * samples * c.bytesPerSample;
    std::printf("%-34s raw type %3u: first read %7.1f ms, then %6.2f ms per read (median) = "
                "%5.2f GB/s, %5.0f Msamples/s; simulator keeps %7.0f KiB\n",
                c.what, c.rawType, first * 1e3, copy * 1e3, bytes / copy / 1e9,
                2.0 * samples / copy / 1e6, static_cast<double>(simulatorKiB));
    return true;
}

// A cheap setter, called often: what every call costs when nothing is traced.
bool callCost(const std::filesystem::path& dir) {
    const Library library(dir / "scenario.json", "{}");
    constexpr int calls = 1'000'000;
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        lumvex_hw_oscilloscope_channel_set_range(library.scope, 0, 1.0 + (i & 7));
    }
    const double seconds = secondsSince(start);
    if (lumvex_hw_get_last_status() != 0) {
        std::fprintf(stderr, "set_range failed with %d\n", lumvex_hw_get_last_status());
        return false;
    }
    std::printf("lumvex_hw_oscilloscope_channel_set_range without a trace: %.0f ns per call\n",
                seconds / calls * 1e9);
    return true;
}

// Runs `part` in a child process of its own, so that the memory figures of one
// case are not muddled by what the allocator kept from the one before.
template <class Part>
bool isolated(Part&& part) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        const bool ok = part();
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

constexpr const char* driftingSine =
    R"({"shape": "sine", "frequency": 1000, "drift": {"amplitude_per_hour": 0.02,)"
    R"( "offset_per_hour": 0.01}, "glitches": {"amplitude": 0.5, "length": 1000,)"
    R"( "measurements": [1]}})";

int main() {
    const hwsim::bench::ScratchDirectory directory;
    const std::filesystem::path& dir = directory.path();
    const Case cases[] = {
        {"dc 0.5 V at 1 MS/s (logger bench)", 32, 2, 1e6,
         R"({"shape": "dc", "amplitude": 0, "offset": 0.5})"},
        {"sine 1 kHz at 100 MS/s", 32, 2, 1e8, R"({"shape": "sine", "frequency": 1000})"},
        {"sine 1 kHz at 100 MS/s", 512, 8, 1e8, R"({"shape": "sine", "frequency": 1000})"},
        {"sine 500 Hz + noise at 1 MS/s", 32, 2, 1e6,
         R"({"shape": "sine", "frequency": 500, "amplitude": 0.2, "noise": 0.02})"},
        {"sine 1234.567 Hz (no repeat)", 32, 2, 1e6, R"({"shape": "sine", "frequency": 1234.567})"},
        // Drift and a glitch are laid over the samples as they are copied out.
        {"sine 1 kHz at 100 MS/s, drift+glitch", 32, 2, 1e8, driftingSine},
        {"sine 1 kHz at 100 MS/s, drift+glitch", 512, 8, 1e8, driftingSine},
    };
    bool ok = true;
    for (const Case& c : cases) {
        ok = ok && isolated([&] {
                 if (!readRecords(c, dir)) {
                     return false;
                 }
                 std::printf("    peak resident memory %lld KiB, of which the reader's buffers "
                             "%.0f KiB\n",
                             hwsim::bench::ownStatusKiB("VmHWM"),
                             2.0 * samples * c.bytesPerSample / 1024);
                 return true;
             });
    }
    ok = ok && isolated([&] { return callCost(dir); });
    return ok ? 0 : 1;
}
