#include "instrument/exceptions.h"

#include "failure/explanation.h"

#include <lumvex/hw.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>

namespace Lumvex::Hardware {

Exception::Exception(const std::string& message, std::int32_t status)
    : std::runtime_error(message), status(status) {}

#define LUMVEX_HARDWARE_DEFINE_STATUS_EXCEPTION(status, name, message)                             \
    name::name() : Exception(message, status) {}
LUMVEX_HARDWARE_STATUS_EXCEPTIONS(LUMVEX_HARDWARE_DEFINE_STATUS_EXCEPTION)
#undef LUMVEX_HARDWARE_DEFINE_STATUS_EXCEPTION

namespace {

// The library's own text for the last status; a null pointer counts as the empty text.
std::string lastStatusText() {
    const char* text = lumvex_hw_get_last_status_str();
    return text != nullptr ? text : "";
}

// What explains a status exception raised for a call: the call, the status, and the library's
// text for it where that says more than the exception's own message.
struct CallExplanation {
    const std::string& call;
    std::int32_t status;
    std::string libraryText;

    std::string textFor(const Exception& error) const {
        std::string text = call + ", status " + std::to_string(status);
        if (!libraryText.empty() && libraryText != error.what()) {
            text += " \"" + libraryText + "\"";
        }
        return text;
    }
};

// Throws `error`, explained by `call` when there is one.
template <class StatusException>
[[noreturn]] void throwExplainedBy(StatusException error, const CallExplanation* call) {
    if (call) {
        const std::string explanation = call->textFor(error);
        quellrec::failure::throwExplained(std::move(error), explanation);
    }
    throw error;
}

using Thrower = void (*)(const CallExplanation* call);

template <class StatusException>
[[noreturn]] void throwStatus(const CallExplanation* call) {
    throwExplainedBy(StatusException(), call);
}

struct StatusEntry {
    std::int32_t status;
    Thrower thrower;
};

constexpr StatusEntry statusEntries[] = {
#define LUMVEX_HARDWARE_STATUS_ENTRY(status, name, message) {status, &throwStatus<name>},
    LUMVEX_HARDWARE_STATUS_EXCEPTIONS(LUMVEX_HARDWARE_STATUS_ENTRY)
#undef LUMVEX_HARDWARE_STATUS_ENTRY
};

static_assert(std::size(statusEntries) == 36, "one entry per known error status");

// The listed codes fill two dense ranges, each looked up by its offset from
// the range's first code; a gap in a range (-19, -27, -28) stays null.
template <std::int32_t first, std::int32_t last>
struct StatusRange {
    static constexpr std::size_t size = static_cast<std::size_t>(first - last) + 1;

    static constexpr bool contains(std::int32_t status) {
        return status <= first && status >= last;
    }

    static constexpr std::array<Thrower, size> build() {
        std::array<Thrower, size> throwers{};
        for (const StatusEntry& entry : statusEntries) {
            if (contains(entry.status)) {
                throwers[static_cast<std::size_t>(first - entry.status)] = entry.thrower;
            }
        }
        return throwers;
    }

    static constexpr std::array<Thrower, size> throwers = build();

    static Thrower find(std::int32_t status) {
        return contains(status) ? throwers[static_cast<std::size_t>(first - status)] : nullptr;
    }
};

using GeneralStatuses = StatusRange<-1, -32>;
using InitializationStatuses = StatusRange<-10001, -10007>;

constexpr bool everyEntryInARange() {
    for (const StatusEntry& entry : statusEntries) {
        if (!GeneralStatuses::contains(entry.status) &&
            !InitializationStatuses::contains(entry.status)) {
            return false;
        }
    }
    return true;
}
static_assert(everyEntryInARange(), "a listed status lies outside the looked-up ranges");

Thrower findThrower(std::int32_t status) {
    if (const Thrower thrower = GeneralStatuses::find(status)) {
        return thrower;
    }
    return InitializationStatuses::find(status);
}

// The exception of a negative status: its listed class, else a plain Exception with the
// library's text.
[[noreturn]] void throwNegative(std::int32_t status, const CallExplanation* call) {
    if (const Thrower thrower = findThrower(status)) {
        thrower(call);
    }
    throwExplainedBy(Exception(lastStatusText(), status), call);
}

} // namespace

void checkLastStatus() {
    const std::int32_t status = lumvex_hw_get_last_status();
    if (status < 0) {
        throwNegative(status, nullptr);
    }
}

void checkValueClipped() {
    if (lumvex_hw_get_last_status() == LUMVEX_HW_STATUS_VALUE_CLIPPED) {
        throw ValueClippedException();
    }
}

void throwStatusOf(std::int32_t status, const std::string& call) {
    const CallExplanation explanation{call, status, lastStatusText()};
    if (status == LUMVEX_HW_STATUS_VALUE_CLIPPED) {
        throwExplainedBy(ValueClippedException(), &explanation);
    }
    throwNegative(status, &explanation);
}

} // namespace Lumvex::Hardware

ValueClippedException::ValueClippedException()
    : Lumvex::Hardware::Exception("ValueClipped", LUMVEX_HW_STATUS_VALUE_CLIPPED) {}
