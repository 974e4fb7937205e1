#include "tests/reliability/support/call_classes.h"

#include <set>

namespace quellrec::reliability {

namespace {

// Written from the logger's promises, not from its code: which calls it must not check.
const std::set<std::string> ignoredCalls = {
    "lumvex_hw_fini",
    "lumvex_hw_object_close",
    "lumvex_hw_object_io",
    "lumvex_hw_device_trigger_get_input_count",
    "lumvex_hw_device_trigger_get_output_count",
    "lumvex_hw_oscilloscope_get_channel_count",
    "lumvex_hw_oscilloscope_channel_has_trigger",
    "lumvex_hw_oscilloscope_has_trigger",
};

// Settings whose result is compared with the request instead of the clipping check.
const std::set<std::string> comparedSettings = {
    "lumvex_hw_oscilloscope_set_sample_rate",
    "lumvex_hw_oscilloscope_channel_set_safeground_threshold",
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool isSetting(const std::string& function) {
    return function.find("_set_") != std::string::npos;
}

} // namespace

CallClass classOf(const std::string& function) {
    if (function == "lumvex_hw_init") {
        return CallClass::libraryStart;
    }
    if (function == "lumvex_hw_oscilloscope_stop") {
        return CallClass::stop;
    }
    if (ignoredCalls.count(function)) {
        return CallClass::ignored;
    }
    // Every oscilloscope setting and every trigger-input setting (of either device) is
    // followed by the clipping check; generator settings and trigger outputs are not.
    const bool clipped = isSetting(function) && !comparedSettings.count(function) &&
                         (startsWith(function, "lumvex_hw_oscilloscope_") ||
                          startsWith(function, "lumvex_hw_device_trigger_input_"));
    return clipped ? CallClass::clipChecked : CallClass::checked;
}

const char* nameOf(CallClass callClass) {
    switch (callClass) {
    case CallClass::checked:
        return "checked";
    case CallClass::clipChecked:
        return "clip-checked";
    case CallClass::ignored:
        return "ignored";
    case CallClass::libraryStart:
        return "library start";
    case CallClass::stop:
        return "stop";
    }
    return "?";
}

} // namespace quellrec::reliability
