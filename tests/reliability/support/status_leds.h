#pragma once

// The three status LEDs on a mocked sysfs of one run's own, so that many runs at once each
// show their own colour. The logger sees them when the test runs under umockdev-wrapper and
// the run gets environment() added.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct _UMockdevTestbed;

namespace quellrec::reliability {

class StatusLeds {
public:
    StatusLeds();
    StatusLeds(const StatusLeds&) = delete;
    StatusLeds& operator=(const StatusLeds&) = delete;
    ~StatusLeds();

    // True when this process runs under umockdev's preload, which the logger inherits.
    static bool mocked();
    std::map<std::string, std::string> environment() const;
    // The levels written last, as "red,green,blue".
    std::string colour() const;

private:
    _UMockdevTestbed* testbed_ = nullptr;
    std::string root_;
    std::vector<std::string> syspaths_;
};

inline const char* const failedColour = "255,0,0";
inline const char* const measuringColour = "255,255,255";

} // namespace quellrec::reliability
