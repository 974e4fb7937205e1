#pragma once

#include "config/value_checks.h"
#include "failure/explanation.h"
#include "instrument/call_text.h"
#include "instrument/checked_call.h"
#include "lsf/field_catalog.h"
#include "lsf/settings_record.h"

#include <optional>
#include <type_traits>

namespace quellrec::config {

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
// when the record holds it: the field's value (read as the catalog says) is
// converted, the library setter is called with the address arguments
// (handle, channel, index) and the value, and the check follows at once. A
// configuration then reads as its field table, one `apply` per row.
class FieldSetter {
public:
    FieldSetter(const lsf::SettingsRecord& record, SettingCheck check)
        : record_(record), check_(check) {}

    template <class Field>
    bool has(const Field& field) const {
        return record_.has(field.info.number);
    }

    // A converter that answers an empty optional skips the call.
    template <class Field, class Convert, class Setter, class... Address>
    void apply(const Field& field, Convert convert, Setter setter, Address... address) const {
        const auto read = lsf::fieldValue(record_, field);
        if (!read) {
            return;
        }
        const auto value = convert(*read);
        if constexpr (FieldSetterDetail::isOptional<std::remove_const_t<decltype(value)>>) {
            if (!value) {
                return;
            }
            call(setter, address..., *value);
        } else {
            call(setter, address..., value);
        }
    }

    // An action without a value (stop, start), made when the flag is set.
    template <class Action, class... Address>
    void applyIfSet(const lsf::FlagField& field, Action action, Address... address) const {
        if (lsf::fieldValue(record_, field).value_or(false)) {
            call(action, address...);
        }
    }

    // A setter that returns the value the instrument took: instead of the
    // clipping check, the value taken must be nearly the request, within
    // `toleranceFor(request)`; otherwise ValueModifiedException(detail).
    template <class Convert, class Setter, class ToleranceFor, class... Address>
    void applyReadBack(const lsf::FixedField& field, Convert convert, Setter setter,
                       ToleranceFor toleranceFor, const char* detail, Address... address) const {
        const auto read = lsf::fieldValue(record_, field);
        if (!read) {
            return;
        }
        const double requested = convert(*read);
        const double actual = Lumvex::Hardware::checkedCall(setter, address..., requested);
        const double tolerance = toleranceFor(requested);
        if (!nearlyEqual(actual, requested, tolerance)) {
            failure::throwExplained(ValueModifiedException(detail),
                                    Lumvex::Hardware::callText(setter, address..., requested) +
                                        " returned " + Lumvex::Hardware::valueText(actual) +
                                        ", not within " + Lumvex::Hardware::valueText(tolerance) +
                                        " of the value asked");
        }
    }

private:
    // The setting call with this record's check after it.
    template <class Setter, class... Arguments>
    void call(Setter setter, Arguments... arguments) const {
        if (check_ == SettingCheck::StatusClipped) {
            Lumvex::Hardware::checkedClippedCall(setter, arguments...);
        } else {
            Lumvex::Hardware::checkedCall(setter, arguments...);
        }
    }

    const lsf::SettingsRecord& record_;
    SettingCheck check_;
};

} // namespace quellrec::config
