#include "library.h"

#include "demo_scenario.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

namespace hwsim {

Library& Library::instance() {
    static Library library;
    return library;
}

bool Library::tracing() const {
    if (trace_) {
        return true;
    }
    // Before init and after fini the variable is read at each call; an init
    // that could not open the trace has failed for that and traces nothing.
    if (state_ != State::Uninitialised) {
        return false;
    }
    const char* path = std::getenv("LUMVEX_HW_TRACE");
    return path != nullptr && *path != '\0';
}

nlohmann::ordered_json Library::traceLine(const char* function, std::optional<std::uint32_t> handle,
                                          const Args& args) const {
    nlohmann::ordered_json line;
    line["fn"] = function;
    if (handle && *handle != 0) {
        const auto serial = session_ ? session_->serialOf(*handle) : std::nullopt;
        if (serial) {
            line["serial"] = *serial;
        } else {
            line["handle"] = *handle; // names no device: shown as it was given
        }
    }
    line["args"] = args.json();
    return line;
}

void Library::writeTrace(const nlohmann::ordered_json& line) {
    if (trace_) {
        trace_->write(line);
        return;
    }
    if (state_ != State::Uninitialised) {
        return; // an init that could not open the trace: it has failed for that
    }
    // No session holds the file open: open it for this one line.
    const char* path = std::getenv("LUMVEX_HW_TRACE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    try {
        TraceFile(path).write(line);
    } catch (const std::runtime_error&) {
        // Nowhere to trace to; the call itself has left its status already.
    }
}

void Library::raiseSignal(std::optional<int> signal) {
    if (signal) {
        std::raise(*signal); // in a threaded process: the calling thread
    }
}

void Library::delay(const FaultSetup* fault) {
    if (fault == nullptr || !fault->delaySeconds) {
        return;
    }
    // Up to ten million years: long enough for "for ever", short enough for a timespec.
    const double seconds = std::min(*fault->delaySeconds, 3e14);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const double whole = std::floor(seconds);
    until.tv_sec += static_cast<time_t>(whole);
    until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    if (until.tv_nsec >= 1'000'000'000L) {
        until.tv_nsec -= 1'000'000'000L;
        ++until.tv_sec;
    }
    // An absolute deadline, so that a signal handler run meanwhile cannot shorten the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void Library::failInit(const std::string& message) {
    std::string text = "lumvex-hw: " + message;
    for (auto& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    session_.reset();
    state_ = State::Failed;
    setLastStatus(status::initializationFailed);
    if (trace_) {
        auto line = traceLine("lumvex_hw_init", std::nullopt, Args::array());
        line["status"] = status::initializationFailed;
        trace_->write(line);
    }
}

void Library::init() {
    std::unique_lock lock(mutex_);
    // A second init starts afresh, as if fini had been called.
    session_.reset();
    trace_.reset();
    state_ = State::Uninitialised;

    const char* tracePath = std::getenv("LUMVEX_HW_TRACE");
    if (tracePath != nullptr && *tracePath != '\0') {
        try {
            trace_ = std::make_unique<TraceFile>(tracePath);
        } catch (const std::runtime_error& e) {
            failInit(e.what());
            return;
        }
    }
    const char* scenarioPath = std::getenv("LUMVEX_HW_SIM");
    try {
        const Scenario scenario = scenarioPath != nullptr && *scenarioPath != '\0'
                                      ? loadScenarioFile(scenarioPath)
                                      : demoScenario();
        session_ = std::make_unique<Session>(scenario);
    } catch (const ScenarioError& e) {
        failInit(e.what());
        return;
    } catch (const std::bad_alloc&) {
        failInit("out of memory while loading the scenario");
        return;
    }
    state_ = State::Ready;
    // Copied: the session that holds the fault may go below.
    std::optional<FaultSetup> fault;
    if (const FaultSetup* f = session_->faults.match("lumvex_hw_init", std::nullopt)) {
        fault = *f;
    }
    delay(fault ? &*fault : nullptr);
    const std::int32_t code = fault && fault->status ? *fault->status : status::success;
    if (code < 0) {
        session_.reset();
        state_ = State::Failed;
    }
    setLastStatus(code, fault ? fault->statusText : std::nullopt);
    if (trace_) {
        auto line = traceLine("lumvex_hw_init", std::nullopt, Args::array());
        line["status"] = code;
        trace_->write(line);
    }
    const std::optional<int> signal = fault ? fault->signal : std::nullopt;
    lock.unlock();
    raiseSignal(signal);
}

void Library::fini() {
    std::unique_lock lock(mutex_);
    if (state_ == State::Uninitialised) {
        setLastStatus(status::libraryNotInitialized);
        if (tracing()) {
            auto line = traceLine("lumvex_hw_fini", std::nullopt, Args::array());
            line["status"] = status::libraryNotInitialized;
            line["open_handles"] = 0;
            writeTrace(line);
        }
        return;
    }
    std::optional<FaultSetup> fault;
    if (const FaultSetup* f =
            session_ ? session_->faults.match("lumvex_hw_fini", std::nullopt) : nullptr) {
        fault = *f;
    }
    delay(fault ? &*fault : nullptr);
    std::int32_t code = state_ == State::Failed ? status::libraryNotInitialized : status::success;
    if (fault && fault->status) {
        code = *fault->status;
    }
    auto line = traceLine("lumvex_hw_fini", std::nullopt, Args::array());
    line["status"] = code;
    line["open_handles"] = session_ ? session_->openHandles() : 0;
    writeTrace(line);
    const bool finalise = !(state_ == State::Ready && code < 0);
    if (finalise) {
        session_.reset();
        trace_.reset();
        state_ = State::Uninitialised;
    }
    setLastStatus(code, fault ? fault->statusText : std::nullopt);
    const std::optional<int> signal = fault ? fault->signal : std::nullopt;
    lock.unlock();
    raiseSignal(signal);
}

} // namespace hwsim
