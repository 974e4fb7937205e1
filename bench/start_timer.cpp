#include "bench/start_timer.h"

#include "app/driver.h"
#include "bench/allocation_count.h"
#include "bench/scratch.h"

#include <lumvex/hw.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace quellrec::bench {

namespace {

struct Notes {
    std::vector<std::int64_t> times;
    std::vector<std::uint64_t> allocations;
    std::size_t count = 0;
};

// The notes of the timer alive, if any; the replay of the hardware calls starts the
// oscilloscope through the same wrapper with none.
Notes* active = nullptr;

std::int64_t nowNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void noteStart() {
    if (active == nullptr) {
        return;
    }
    const std::size_t index = active->count++;
    if (index < active->times.size()) {
        active->allocations[index] = allocationCount();
        active->times[index] = nowNanoseconds();
    }
    if (index + 1 == active->times.size()) {
        // As the logger's interrupt handler would: the cycle stops while it waits for data.
        quellrec::app::stopRequested = true;
    }
}

} // namespace

StartTimer::StartTimer(int cycles) {
    check(active == nullptr, "one start timer at a time");
    const auto starts = static_cast<std::size_t>(cycles) + 1;
    active =
        new Notes{std::vector<std::int64_t>(starts, 0), std::vector<std::uint64_t>(starts, 0), 0};
}

StartTimer::~StartTimer() {
    delete active;
    active = nullptr;
}

std::vector<double> StartTimer::cycles() const {
    check(active->count == active->times.size(),
          "expected " + std::to_string(active->times.size()) + " oscilloscope starts, saw " +
              std::to_string(active->count));
    std::vector<double> seconds;
    for (std::size_t index = 1; index < active->times.size(); ++index) {
        seconds.push_back(static_cast<double>(active->times[index] - active->times[index - 1]) *
                          1e-9);
    }
    return seconds;
}

std::vector<std::uint64_t> StartTimer::allocations() const {
    cycles(); // the same check
    std::vector<std::uint64_t> counts;
    for (std::size_t index = 1; index < active->allocations.size(); ++index) {
        counts.push_back(active->allocations[index] - active->allocations[index - 1]);
    }
    return counts;
}

double startNoteSeconds() {
    constexpr int notes = 200000;
    const StartTimer timer(notes);
    const std::int64_t start = nowNanoseconds();
    for (int index = 0; index < notes; ++index) {
        noteStart();
    }
    const std::int64_t end = nowNanoseconds();
    quellrec::app::stopRequested = false;
    return static_cast<double>(end - start) * 1e-9 / notes;
}

} // namespace quellrec::bench

// The link sends the program's calls here (-Wl,--wrap); __real_ is the library's own.
extern "C" {
void __real_lumvex_hw_oscilloscope_start(lumvex_hw_handle handle);

void __wrap_lumvex_hw_oscilloscope_start(lumvex_hw_handle handle) {
    quellrec::bench::noteStart();
    __real_lumvex_hw_oscilloscope_start(handle);
}
}
