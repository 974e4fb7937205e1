/*
 * Keeps a separate status and optional text for each thread, so one thread's calls never overwrite
 * another's.
 */
#include "last_status.h"

#include "status_codes.h"

namespace hwsim {
namespace {

struct LastStatus {
    std::int32_t code = status::libraryNotInitialized;
    bool ownText = false;
    std::string text;
};

thread_local LastStatus last;

} // namespace

void setLastStatus(std::int32_t code, const std::optional<std::string>& text) {
    last.code = code;
    last.ownText = text.has_value();
    if (text) {
        last.text = *text;
    }
}

std::int32_t lastStatus() {
    return last.code;
}

// A custom text's pointer refers to this thread's string, which a later custom text overwrites.
const char* lastStatusText() {
    return last.ownText ? last.text.c_str() : statusText(last.code);
}

} // namespace hwsim
