#include "library.h"

#include "demo_scenario.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hwsim {

Library& Library::instance() {
    static Library library;
    return library;
}

nlohmann::ordered_json Library::traceLine(const char* function, std::optional<std::uint32_t> handle,
                                          Args args) const {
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
    line["args"] = args.is_null() ? Args::array() : std::move(args);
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
        auto line = traceLine("lumvex_hw_fini", std::nullopt, Args::array());
        line["status"] = status::libraryNotInitialized;
        line["open_handles"] = 0;
        writeTrace(line);
        return;
    }
    std::optional<FaultSetup> fault;
    if (const FaultSetup* f =
            session_ ? session_->faults.match("lumvex_hw_fini", std::nullopt) : nullptr) {
        fault = *f;
    }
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
