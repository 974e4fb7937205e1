#pragma once

#include "config/value_checks.h"
#include "instrument/exceptions.h"
#include "lsf/settings_record.h"

#include <cstdint>
#include <optional>
#include <type_traits>

// What follows each setting call.
enum class SettingCheck {
    Status,        // checkLastStatus only
    StatusClipped, // checkLastStatus, then checkValueClipped
};

namespace FieldSetterDetail {
template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
} // namespace FieldSetterDetail

// Applies the fields of one settings record to the instrument, each only
// when the record holds it: the stored value is converted, the library
// setter is called with the address arguments (handle, channel, index) and
// the value, and the check follows at once. A configuration then reads as
// its field table, one `apply` per row.
class FieldSetter {
public:
    FieldSetter(const SettingsRecord& record, SettingCheck check)
        : record_(record), check_(check) {}

    bool has(int field) const { return record_.has(field); }

    // A converter that answers an empty optional skips the call.
    template <class Convert, class Setter, class... Address>
    void apply(int field, Convert convert, Setter setter, Address... address) const {
        if (!record_.has(field)) {
            return;
        }
        const auto value = convert(record_.at(field));
        if constexpr (FieldSetterDetail::isOptional<std::remove_const_t<decltype(value)>>) {
            if (!value) {
                return;
            }
            setter(address..., *value);
        } else {
            setter(address..., value);
        }
        check();
    }

    // An action without a value (stop, start), made when the field is
    // present and not 0.
    template <class Action, class... Address>
    void applyIfSet(int field, Action action, Address... address) const {
        if (record_.has(field) && record_.at(field) != 0) {
            action(address...);
            check();
        }
    }

    // A setter that returns the value the instrument took: instead of the
    // clipping check, the value taken must be nearly the request, within
    // `toleranceFor(request)`; otherwise ValueModifiedException(detail).
    template <class Convert, class Setter, class ToleranceFor, class... Address>
    void applyReadBack(int field, Convert convert, Setter setter, ToleranceFor toleranceFor,
                       const char* detail, Address... address) const {
        if (!record_.has(field)) {
            return;
        }
        const double requested = convert(record_.at(field));
        const double actual = setter(address..., requested);
        Lumvex::Hardware::checkLastStatus();
        if (!nearlyEqual(actual, requested, toleranceFor(requested))) {
            throw ValueModifiedException(detail);
        }
    }

private:
    void check() const {
        Lumvex::Hardware::checkLastStatus();
        if (check_ == SettingCheck::StatusClipped) {
            Lumvex::Hardware::checkValueClipped();
        }
    }

    const SettingsRecord& record_;
    SettingCheck check_;
};
