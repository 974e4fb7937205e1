#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

namespace hwsim {

// The arguments of one call as the trace shows them. Held as plain values, so
// that a call costs no JSON unless a trace is written.
class TraceArgs {
public:
    class Value {
    public:
        template <class T>
        requires std::is_arithmetic_v<T>
        Value(T v) { // NOLINT(google-explicit-constructor): written as {a, b} at every call
            if constexpr (std::is_same_v<T, bool>) {
                value_ = v;
            } else if constexpr (std::is_floating_point_v<T>) {
                value_ = static_cast<double>(v);
            } else if constexpr (std::is_signed_v<T>) {
                value_ = static_cast<std::int64_t>(v);
            } else {
                value_ = static_cast<std::uint64_t>(v);
            }
        }
        nlohmann::ordered_json json() const {
            return std::visit([](auto v) { return nlohmann::ordered_json(v); }, value_);
        }

    private:
        std::variant<bool, std::int64_t, std::uint64_t, double> value_;
    };

    // No call of the library takes more arguments besides its handle and pointers.
    static constexpr std::size_t capacity = 4;

    static TraceArgs array(std::initializer_list<Value> values = {}) { return TraceArgs(values); }

    nlohmann::ordered_json json() const {
        auto list = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < count_; ++i) {
            list.push_back(values_[i].json());
        }
        return list;
    }

private:
    explicit TraceArgs(std::initializer_list<Value> values) : values_{false, false, false, false} {
        if (values.size() > capacity) {
            throw std::logic_error("more trace arguments than a library call has");
        }
        for (const Value& v : values) {
            values_[count_++] = v;
        }
    }

    std::array<Value, capacity> values_;
    std::size_t count_ = 0;
};

} // namespace hwsim
