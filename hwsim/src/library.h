#pragma once

#include "last_status.h"
#include "scenario.h"
#include "session.h"
#include "status_codes.h"
#include "trace_args.h"
#include "trace_file.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace hwsim {

using Args = TraceArgs;

// The process-wide state behind the C functions: whether the library is
// initialised, the trace and the session. Every C function goes through call(),
// which applies the scenario's faults, leaves the last status and traces.
class Library {
public:
    static Library& instance();

    void init();
    void fini();

    // `handle`: the device or item handle the function takes, if any.
    // `work(session, status)` does the call; it may leave a positive status in
    // `status` and throws StatusError for errors.
    template <class R, class Work>
    R call(const char* function, std::optional<std::uint32_t> handle, const Args& args,
           Work&& work);

private:
    enum class State { Uninitialised, Ready, Failed };

    // Whether calls are traced now; no trace line is built otherwise.
    bool tracing() const;
    nlohmann::ordered_json traceLine(const char* function, std::optional<std::uint32_t> handle,
                                     const Args& args) const;
    void failInit(const std::string& message);
    // Every call is traced while LUMVEX_HW_TRACE is set, also before init and after fini.
    void writeTrace(const nlohmann::ordered_json& line);
    static void raiseSignal(std::optional<int> signal);
    // A fault's delay: slept in full, whatever signals arrive meanwhile.
    static void delay(const FaultSetup* fault);

    template <class R>
    static R convertReturn(const nlohmann::json& value);

    std::mutex mutex_;
    State state_ = State::Uninitialised;
    std::unique_ptr<TraceFile> trace_;
    std::unique_ptr<Session> session_;
};

template <class R>
R Library::convertReturn(const nlohmann::json& value) {
    if constexpr (std::is_same_v<R, bool>) {
        return value.get<bool>();
    } else if constexpr (std::is_floating_point_v<R>) {
        return value.get<double>();
    } else {
        return value.is_number_float() ? static_cast<R>(value.get<double>()) : value.get<R>();
    }
}

template <class R, class Work>
R Library::call(const char* function, std::optional<std::uint32_t> handle, const Args& args,
                Work&& work) {
    std::unique_lock lock(mutex_);
    if (state_ != State::Ready) {
        setLastStatus(status::libraryNotInitialized);
        if (tracing()) {
            auto line = traceLine(function, handle, args);
            if constexpr (!std::is_void_v<R>) {
                line["ret"] = R{};
            }
            line["status"] = status::libraryNotInitialized;
            writeTrace(line);
        }
        if constexpr (!std::is_void_v<R>) {
            return R{};
        } else {
            return;
        }
    }
    // The device's serial is looked up only for a call that a fault may match.
    const FaultSetup* fault =
        session_->faults.names(function)
            ? session_->faults.match(function, handle ? session_->serialOf(*handle) : std::nullopt)
            : nullptr;
    delay(fault);
    std::optional<nlohmann::ordered_json> line;
    if (tracing()) {
        line = traceLine(function, handle, args);
    }

    std::int32_t code = status::success;
    using Result = std::conditional_t<std::is_void_v<R>, int, R>;
    Result result{};
    if (fault && fault->status && *fault->status < 0) {
        code = *fault->status; // the call changes nothing
    } else {
        try {
            if constexpr (std::is_void_v<R>) {
                work(*session_, code);
            } else {
                result = work(*session_, code);
            }
        } catch (const StatusError& e) {
            code = e.code;
            result = Result{};
        } catch (const std::bad_alloc&) {
            code = status::unsuccessful;
            result = Result{};
        }
        if (fault && fault->status) {
            code = *fault->status;
        }
    }
    if constexpr (!std::is_void_v<R>) {
        if (fault && fault->returns) {
            result = convertReturn<R>(*fault->returns);
        }
    }
    setLastStatus(code, fault ? fault->statusText : std::nullopt);
    if (line) {
        if constexpr (!std::is_void_v<R>) {
            (*line)["ret"] = result;
        }
        (*line)["status"] = code;
        writeTrace(*line);
    }
    const std::optional<int> signal = fault ? fault->signal : std::nullopt;
    // Unlocked first: a signal handler may call into the library.
    lock.unlock();
    raiseSignal(signal);
    if constexpr (!std::is_void_v<R>) {
        return result;
    }
}

} // namespace hwsim
