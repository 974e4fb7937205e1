#pragma once

// Makes chosen calls of the core library fail while an object of this class
// lives, through the library's LUMVEX_CORE_FAIL variable:
// "FUNCTION[:N[+]]" entries separated by commas (call N, N onwards, or every
// call when N is left out). Counting starts afresh with each new value.

#include <optional>
#include <string>

namespace quellrec::lsf::test {

class CoreFailure {
public:
    explicit CoreFailure(const std::string& rules);
    CoreFailure(const CoreFailure&) = delete;
    CoreFailure& operator=(const CoreFailure&) = delete;
    ~CoreFailure();

private:
    std::optional<std::string> previous_;
};

} // namespace quellrec::lsf::test
