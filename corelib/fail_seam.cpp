#include "corelib/fail_seam.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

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
    // Not the maker's (lumvex/core_riff_extensions.h).
    "lumvex_core_riff_object_get_file",
    "lumvex_core_riff_chunk_set_data_lent",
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

// Where the environment stood when it was last searched for the variable.
// setenv, unsetenv and putenv change one of these (the array, its length, its
// last entry or the variable's own entry), so comparing them tells whether a
// search is due, without searching: unarmed calls cost a few loads.
struct EnvironmentMark {
    char** array = nullptr;
    std::size_t length = 0;
    char* last = nullptr;
    std::size_t index = 0; // of the variable's entry
    char* entry = nullptr; // null when the variable is not set
};

class Seam {
public:
    bool check(std::string_view function) {
        if (!armed_.load(std::memory_order_acquire) && !environmentMoved()) {
            return false;
        }
        std::lock_guard lock(mutex_);
        if (environmentMoved()) {
            search();
        }
        if (!armed_.load(std::memory_order_relaxed)) {
            return false;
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
    bool environmentMoved() const {
        const EnvironmentMark* mark = mark_.load(std::memory_order_acquire);
        char** array = environ;
        if (mark == nullptr || array != mark->array) {
            return true;
        }
        if (array == nullptr) {
            return false;
        }
        // The array is the one searched; it shrinks and grows only at its end.
        return array[mark->length] != nullptr ||
               (mark->length > 0 && array[mark->length - 1] != mark->last) ||
               (mark->entry != nullptr && array[mark->index] != mark->entry);
    }

    // Under the mutex: finds the variable and takes its value.
    void search() {
        EnvironmentMark& mark = marks_[mark_.load() == &marks_[0] ? 1 : 0];
        mark = EnvironmentMark{};
        mark.array = environ;
        const char* value = nullptr;
        const std::size_t nameLength = std::strlen(variableName);
        for (char** entry = mark.array; entry != nullptr && *entry != nullptr; ++entry) {
            if (value == nullptr && std::strncmp(*entry, variableName, nameLength) == 0 &&
                (*entry)[nameLength] == '=') {
                value = *entry + nameLength + 1;
                mark.index = mark.length;
                mark.entry = *entry;
            }
            mark.last = *entry;
            ++mark.length;
        }
        // Counting starts afresh whenever the variable takes a new value.
        const std::string text = value != nullptr ? value : "";
        if (text != text_) {
            reset(text);
        }
        armed_.store(!rules_.empty(), std::memory_order_release);
        mark_.store(&mark, std::memory_order_release);
    }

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
    // Two marks, so that a call reading one while another thread searches
    // anew reads one that is whole: the search fills the other, then shows it.
    EnvironmentMark marks_[2];
    std::atomic<const EnvironmentMark*> mark_{nullptr};
    std::atomic<bool> armed_{false};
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
