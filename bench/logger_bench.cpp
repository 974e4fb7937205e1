// The logger's figures, all from one run on one directory:
//  - measurement cycles (data ready at the first poll, 2 channels of 16-bit samples) for
//    record lengths 1e3, 1e5 and 1e7, against the I/O limit measured right there: writing
//    the measurement file's bytes once, copying them once and syncing the copy;
//  - start-up with 10000 files in the destination: the listing's share of it;
//  - memory: peak resident size over 2000 cycles after the first 10;
//  - the simulator's open handles at the end.
// Usage: quellrec_logger_bench [DIRECTORY]   (default: a fresh directory under the current one)

#include "app/driver.h"
#include "app/measurement_cycle.h"
#include "app/output_store.h"
#include "instrument/objects.h"
#include "lsf/lsf.h"
#include "lsf/scope_section.h"
#include "status/led.h"
#include "status/rgb_led.h"
#include "status/status_log.h"

#include <lumvex/hw.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void check(bool condition, const std::string& what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// Data ready at the first poll, samples of raw type 32 (16-bit), a constant signal so the
// simulator's own sample making stays out of the figures. The run stops during the start
// after `cycles` cycles.
Json scenario(std::uint64_t recordLength, int cycles) {
    Json channel = {{"raw_type", 32},
                    {"enabled", true},
                    {"range", 4.0},
                    {"signal", {{"shape", "dc"}, {"offset", 0.5}}}};
    return Json{{"devices", Json::array({Json{{"type", "oscilloscope"},
                                              {"name", "BENCH-SCOPE"},
                                              {"serial", 10001},
                                              {"pacing", "polls"},
                                              {"data_ready_after_polls", 0},
                                              {"record_length", recordLength},
                                              {"channels", Json::array({channel, channel})}}})},
                {"faults", Json::array({Json{{"function", "lumvex_hw_oscilloscope_start"},
                                             {"call", cycles + 1},
                                             {"signal", 2}}})}};
}

Json settingsDescription() {
    auto channel = [](int number) {
        return Json{{"number", number},
                    {"sampler", {{"next", {{"sample_rate", 1e6}, {"resolution", 12}}}}},
                    {"trigger", {{"next", {{"pre_sample_ratio", 0.5}}}}}};
    };
    return Json{{"oscilloscope", {{"channels", Json::array({channel(1), channel(2)})}}}};
}

void buildSettings(const fs::path& directory) {
    const fs::path description = directory / "bench.json";
    writeText(description, settingsDescription().dump());
    const std::string command = std::string("'") + QUELLREC_LSF_TOOL + "' build '" +
                                description.string() + "' -o '" +
                                (directory / "standalone.lsf").string() + "' >/dev/null";
    check(std::system(command.c_str()) == 0, "lsf build failed");
}

void emptyDirectory(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory)) {
        fs::remove_all(entry.path());
    }
}

std::size_t countEntries(const fs::path& directory) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

struct CycleFigures {
    int cycles = 0;
    double secondsPerCycle = 0;
    std::uintmax_t fileBytes = 0;
};

// Runs the measurement cycle in this process on the simulated oscilloscope.
CycleFigures measureCycles(const fs::path& work, std::uint64_t recordLength, int cycles) {
    const fs::path data = work / "data";
    fs::create_directories(data);
    emptyDirectory(data);
    writeText(work / "scenario.json", scenario(recordLength, cycles).dump());
    ::setenv("LUMVEX_HW_SIM", (work / "scenario.json").c_str(), 1);
    ::unsetenv("LUMVEX_HW_TRACE");

    stopRequested = false;
    std::signal(SIGINT, onStopSignal);
    CycleFigures figures;
    {
        RGBLED led(DummyLED("red"), DummyLED("green"), DummyLED("blue"));
        const std::string statusPath = (work / "statuslog.txt").string();
        StatusLog log(statusPath);
        OutputStore store(data);
        lumvex_hw_init();
        {
            Lumvex::Hardware::setLibraryIoFlag(true);
            auto settings =
                loadSettings((work / "standalone.lsf").string(), (work / "tmp.lsf").string());
            lumvex_hw_devicelist_update();
            const Lumvex::Hardware::DeviceListItem item(lumvex_hw_devicelist_get_item_by_index(0));
            Lumvex::Hardware::Oscilloscope scope(
                lumvex_hw_devicelistitem_open_oscilloscope(item.handle()));
            const std::string serial =
                std::to_string(lumvex_hw_device_get_serial_number(scope.handle()));
            MeasurementCycle cycle(scope, *settings->scopeSection(), settings, serial, store, false,
                                   log, led, stopRequested);
            const auto start = Clock::now();
            cycle.run();
            const double seconds = secondsSince(start);
            figures.cycles = static_cast<int>(countEntries(data));
            check(figures.cycles == cycles, "expected " + std::to_string(cycles) +
                                                " files, found " + std::to_string(figures.cycles));
            figures.secondsPerCycle = seconds / figures.cycles;
            figures.fileBytes = fs::file_size(fs::directory_iterator(data)->path());
        }
        lumvex_hw_fini();
    }
    emptyDirectory(data);
    return figures;
}

void writeFile(const fs::path& path, const std::vector<char>& buffer) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "cannot open " + path.string());
    std::size_t written = 0;
    while (written < buffer.size()) {
        const ssize_t n = ::write(fd, buffer.data() + written, buffer.size() - written);
        check(n > 0, "write failed");
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0 && ::fsync(fd) == 0, "fsync failed");
    ::close(fd);
}

// The least any logger must do per measurement on this directory: write the file's bytes
// once, copy them once, and sync the copy. With `syncWrite` the written file is synced as
// well, as the core library's flush does with the working file. The mean of `rounds`, as the
// cycle time is a mean too.
double ioLimit(const fs::path& work, std::uintmax_t bytes, int rounds, bool syncWrite) {
    const fs::path source = work / "io-source";
    const fs::path copy = work / "io-copy";
    const std::vector<char> buffer(bytes, 'x');
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        writeFile(source, buffer);
        if (syncWrite) {
            syncFile(source);
        }
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        syncFile(copy);
        total += secondsSince(start);
        fs::remove(copy);
    }
    fs::remove(source);
    return total / rounds;
}

struct Child {
    pid_t pid = -1;
};

// Starts the real logger binary in `directory` with `environment` added.
Child startLogger(const fs::path& directory, const std::vector<std::string>& environment) {
    std::vector<std::string> texts;
    for (char** entry = environ; *entry; ++entry) {
        if (std::string(*entry).rfind("LUMVEX_", 0) != 0) {
            texts.emplace_back(*entry);
        }
    }
    texts.insert(texts.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& text : texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::string binary = QUELLREC_BINARY;
    char* argv[] = {binary.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Child child;
    const int error = posix_spawn(&child.pid, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    check(error == 0, "cannot start " + binary);
    return child;
}

// Waits for the child; its exit status and peak resident size in KiB.
std::pair<int, long> waitLogger(Child child) {
    int status = 0;
    rusage usage{};
    check(::wait4(child.pid, &status, 0, &usage) == child.pid, "wait4 failed");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

long residentPeakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

int openHandlesAtEnd(const fs::path& trace) {
    std::ifstream in(trace);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.find("\"lumvex_hw_fini\"") != std::string::npos) {
            last = line;
        }
    }
    return last.empty() ? -1 : Json::parse(last).value("open_handles", -1);
}

void startUp(const fs::path& work) {
    const fs::path data = work / "data";
    fs::create_directories(data);
    emptyDirectory(data);
    for (int i = 0; i < 10000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2024-01-01T00-00-00-%09d+0000_10001.lsf", i);
        std::ofstream(data / name) << "x";
    }
    // The logger stops at its first start, so the run is start-up and end only.
    writeText(work / "scenario.json", scenario(1000, 0).dump());
    std::vector<double> total, listing;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        const auto [status, peak] =
            waitLogger(startLogger(work, {"LUMVEX_HW_SIM=" + (work / "scenario.json").string()}));
        total.push_back(secondsSince(start));
        check(status == 0, "logger start-up run failed with " + std::to_string(status));
        const auto listStart = Clock::now();
        const OutputStore store(data);
        listing.push_back(secondsSince(listStart));
        check(store.names().size() == 10000, "listing lost names");
    }
    std::sort(total.begin(), total.end());
    std::sort(listing.begin(), listing.end());
    const double medianTotal = total[total.size() / 2];
    const double medianListing = listing[listing.size() / 2];
    std::printf("start-up with 10000 files: %.1f ms in all (process start to end), listing "
                "%.2f ms = %.1f%% of it\n",
                medianTotal * 1e3, medianListing * 1e3, 100.0 * medianListing / medianTotal);
    emptyDirectory(data);
}

void memory(const fs::path& work) {
    const fs::path data = work / "data";
    fs::create_directories(data);
    emptyDirectory(data);
    constexpr int cycles = 2000;
    writeText(work / "scenario.json", scenario(1000, cycles).dump());
    Child child = startLogger(work, {"LUMVEX_HW_SIM=" + (work / "scenario.json").string(),
                                     "LUMVEX_HW_TRACE=" + (work / "trace.jsonl").string()});
    // The peak is read from /proc while the logger runs: the peak that wait4 reports would
    // include this process's own memory, which the spawned child shared until its exec.
    long afterTen = -1;
    long afterThousand = -1;
    long last = -1;
    for (;;) {
        const long peak = residentPeakKiB(child.pid);
        if (peak > 0) {
            last = peak;
        }
        if (afterThousand < 0 && fs::exists(data)) {
            const std::size_t stored = countEntries(data);
            if (afterTen < 0 && stored >= 10) {
                afterTen = last;
            }
            if (stored >= 1000) {
                afterThousand = last;
            }
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid == child.pid) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const int status = waitLogger(child).first;
    const long peak = last;
    check(status == 0, "memory run failed with " + std::to_string(status));
    check(afterTen > 0, "logger ended before 10 cycles");
    const std::size_t stored = countEntries(data);
    std::printf("memory over %zu cycles: peak RSS %ld KiB after 10 cycles, %ld KiB after 1000, "
                "%ld KiB at the end, growth %ld KiB (goal < 1024 KiB) %s; from cycle 1000 on "
                "%ld KiB\n",
                stored, afterTen, afterThousand, peak, peak - afterTen,
                peak - afterTen < 1024 ? "ok" : "MISSED", peak - afterThousand);
    const int handles = openHandlesAtEnd(work / "trace.jsonl");
    std::printf("simulator open handles at the end: %d (goal 0) %s\n", handles,
                handles == 0 ? "ok" : "MISSED");
    fs::remove(work / "trace.jsonl");
    emptyDirectory(data);
}

} // namespace

int main(int argc, char** argv) {
    try {
        fs::path work;
        bool made = false;
        if (argc > 1) {
            // Absolute: the logger runs inside it, with paths into it.
            work = fs::absolute(argv[1]);
            fs::create_directories(work);
        } else {
            std::string pattern = (fs::current_path() / "quellrec-bench-XXXXXX").string();
            check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
            work = pattern;
            made = true;
        }
        std::printf("directory: %s (sync times follow the disk's load: run on a quiet machine)\n",
                    fs::absolute(work).c_str());
        buildSettings(work);

        struct Size {
            std::uint64_t recordLength;
            int cycles;
            double goal; // 0: report cycles per second only
        };
        for (const Size size :
             {Size{1000, 500, 0}, Size{100000, 50, 2.0}, Size{10000000, 5, 1.5}}) {
            const CycleFigures cycle = measureCycles(work, size.recordLength, size.cycles);
            const int rounds = std::min(size.cycles, 100);
            const double limit = ioLimit(work, cycle.fileBytes, rounds, false);
            const double flushLimit = ioLimit(work, cycle.fileBytes, rounds, true);
            const double ratio = cycle.secondsPerCycle / limit;
            std::printf("record length %9llu: file %10ju bytes, %4d cycles, %9.3f ms/cycle "
                        "(%8.1f cycles/s), I/O limit %9.3f ms, ratio %.2fx",
                        static_cast<unsigned long long>(size.recordLength), cycle.fileBytes,
                        cycle.cycles, cycle.secondsPerCycle * 1e3, 1.0 / cycle.secondsPerCycle,
                        limit * 1e3, ratio);
            if (size.goal > 0) {
                std::printf(" (goal <= %.1fx) %s", size.goal, ratio <= size.goal ? "ok" : "MISSED");
            }
            std::printf("\n    with the working file synced too (as the core library's flush "
                        "does): limit %9.3f ms, ratio %.2fx\n",
                        flushLimit * 1e3, cycle.secondsPerCycle / flushLimit);
        }
        startUp(work);
        memory(work);
        if (made) {
            fs::remove_all(work);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quellrec_logger_bench: %s\n", error.what());
        return 1;
    }
}
