#include "corelib/fail_seam.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumvex_core {
namespace {

constexpr const char* variableName = "LUMVEX_CORE_FAIL";
constexpr std::uint64_t always = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view knownFunctions[] = {
    "lumvex_core_riff_open_file",
    "lumvex_core_riff_open_asset",
    "lumvex_core_riff_object_get_root_chunk",
    "lumvex_core_riff_chunk_get_child",
    "lumvex_core_riff_chunk_get_next",
    "lumvex_core_riff_chunk_get_id",
    "lumvex_core_riff_chunk_get_group_id",
    "lumvex_core_riff_chunk_get_data_size",
    "lumvex_core_riff_chunk_get_data",
    "lumvex_core_riff_chunk_set_data_size",
    "lumvex_core_riff_chunk_set_data",
    "lumvex_core_riff_chunk_add_data_chunk",
    "lumvex_core_riff_chunk_remove",
    "lumvex_core_riff_flush",
    "lumvex_core_riff_close",
};

// Calls numbered first..last (counted from 1) of one function fail.
struct Rule {
    std::string function;
    std::uint64_t first;
    std::uint64_t last;
};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool parseRule(std::string_view entry, Rule& rule) {
    std::size_t colon = entry.find(':');
    rule.function = std::string(trim(entry.substr(0, colon)));
    if (std::find(std::begin(knownFunctions), std::end(knownFunctions), rule.function) ==
        std::end(knownFunctions)) {
        return false;
    }
    if (colon == std::string_view::npos) {
        rule.first = 1;
        rule.last = always;
        return true;
    }
    std::string_view count = trim(entry.substr(colon + 1));
    bool onwards = !count.empty() && count.back() == '+';
    if (onwards) {
        count.remove_suffix(1);
    }
    std::uint64_t n = 0;
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (error != std::errc() || end != count.data() + count.size() || n == 0) {
        return false;
    }
    rule.first = n;
    rule.last = onwards ? always : n;
    return true;
}

class Seam {
public:
    bool check(std::string_view function) {
        std::lock_guard lock(mutex_);
        const char* value = std::getenv(variableName);
        if (value == nullptr || *value == '\0') {
            if (!text_.empty()) {
                reset("");
            }
            return false;
        }
        if (text_ != value) {
            reset(value);
        }
        auto counter = calls_.find(function);
        if (counter == calls_.end()) {
            return false;
        }
        std::uint64_t call = ++counter->second;
        return std::any_of(rules_.begin(), rules_.end(), [&](const Rule& r) {
            return r.function == function && call >= r.first && call <= r.last;
        });
    }

private:
    // Counting starts afresh whenever the variable takes a new value.
    void reset(std::string text) {
        text_ = std::move(text);
        rules_.clear();
        calls_.clear();
        std::string_view rest = text_;
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string_view entry = trim(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (entry.empty()) {
                continue;
            }
            Rule rule;
            if (!parseRule(entry, rule)) {
                std::fprintf(stderr, "%s: ignoring \"%.*s\" (expected FUNCTION[:N[+]])\n",
                             variableName, static_cast<int>(entry.size()), entry.data());
                continue;
            }
            calls_.emplace(rule.function, 0);
            rules_.push_back(std::move(rule));
        }
    }

    std::mutex mutex_;
    std::string text_;
    std::vector<Rule> rules_;
    std::map<std::string, std::uint64_t, std::less<>> calls_;
};

} // namespace

bool injectedFailure(std::string_view function) {
    static Seam seam;
    return seam.check(function);
}

} // namespace lumvex_core
