// Throughput of lumvex_hw_oscilloscope_get_data_raw: 10 million samples on two
// channels, for a 16-bit and a 64-bit raw type. Prints its figures.
#include <lumvex/hw.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t samples = 10'000'000;
constexpr int repeats = 10;

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool run(std::uint32_t rawType, std::size_t bytesPerSample, const std::filesystem::path& dir) {
    const auto scenario = dir / ("scenario-" + std::to_string(rawType) + ".json");
    {
        std::ofstream out(scenario);
        const std::string channel = R"({"raw_type": )" + std::to_string(rawType) +
                                    R"(, "signal": {"shape": "sine", "frequency": 1000}})";
        out << R"({"devices": [{"record_length": )" << samples
            << R"(, "sample_rate": 1e8, "channels": [)" << channel << ", " << channel << "]}]}";
    }
    setenv("LUMVEX_HW_SIM", scenario.c_str(), 1);
    unsetenv("LUMVEX_HW_TRACE");
    lumvex_hw_init();
    lumvex_hw_devicelist_update();
    const lumvex_hw_handle item = lumvex_hw_devicelist_get_item_by_index(0);
    const lumvex_hw_handle scope = lumvex_hw_devicelistitem_open_oscilloscope(item);
    lumvex_hw_object_close(item);

    std::vector<std::vector<std::byte>> buffers(2,
                                                std::vector<std::byte>(samples * bytesPerSample));
    void* table[] = {buffers[0].data(), buffers[1].data()};
    lumvex_hw_oscilloscope_start(scope);
    if (!lumvex_hw_oscilloscope_is_data_ready(scope)) {
        std::fprintf(stderr, "no data\n");
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    std::uint64_t read = lumvex_hw_oscilloscope_get_data_raw(scope, table, 2, 0, samples);
    const double first = seconds(std::chrono::steady_clock::now() - t0);

    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats && read == samples; ++i) {
        read = lumvex_hw_oscilloscope_get_data_raw(scope, table, 2, 0, samples);
    }
    const double copy = seconds(std::chrono::steady_clock::now() - t0) / repeats;
    lumvex_hw_fini();
    if (read != samples) {
        std::fprintf(stderr, "read %llu samples, status %d\n",
                     static_cast<unsigned long long>(read), lumvex_hw_get_last_status());
        return false;
    }
    const double bytes = 2.0 * samples * bytesPerSample;
    std::printf("raw type %3u: 2 x %llu samples (%.0f MB): first read %.3f s (computes the "
                "waveforms), then %.4f s per read = %.2f GB/s, %.0f Msamples/s\n",
                rawType, static_cast<unsigned long long>(samples), bytes / 1e6, first, copy,
                bytes / copy / 1e9, 2.0 * samples / copy / 1e6);
    return true;
}

} // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hwsim-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const bool ok = run(32, 2, dir) && run(512, 8, dir);
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
