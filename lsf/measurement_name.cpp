/*
 * Builds the names of stored files and reads them back. Parsing splits a name at its first
 * underscore, checks the serial part here and leaves the time part to parseMeasurementTime. The
 * instant lookup builds on that parse and is stricter about the fraction.
 */
#include "lsf/measurement_name.h"

#include <algorithm>

namespace quellrec::lsf {

namespace {

constexpr std::string_view extension = ".lsf";
// The logger writes every time with all nine digits of its fraction.
constexpr int loggersFractionDigits = 9;

} // namespace

std::string measurementFileName(std::string_view time, std::string_view serial) {
    std::string name;
    measurementFileName(time, serial, name);
    return name;
}

void measurementFileName(std::string_view time, std::string_view serial, std::string& name) {
    name.assign(time);
    // Done before the serial is appended, so only the time's characters are changed.
    std::replace(name.begin(), name.end(), ':', '-');
    std::replace(name.begin(), name.end(), '.', '-');
    name += '_';
    name += serial;
    name += extension;
}

std::optional<ParsedFileName> parseMeasurementFileName(std::string_view name) {
    const std::size_t split = name.find('_');
    // The digit check below would pass an empty serial, so it is refused here: "T_.lsf" has 6 - 1
    // - 1 = 4 characters after the underscore, no more than the extension's 4.
    if (split == std::string_view::npos || !name.ends_with(extension) ||
        name.size() - split - 1 <= extension.size()) {
        return std::nullopt;
    }
    const std::string_view serial =
        name.substr(split + 1, name.size() - split - 1 - extension.size());
    if (!std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto time = parseMeasurementTime(name.substr(0, split), TimeSpelling::fileName);
    if (!time) {
        return std::nullopt;
    }
    return ParsedFileName{*time, serial};
}

std::optional<MeasurementInstant> measurementNameInstant(std::string_view name) {
    const auto parsed = parseMeasurementFileName(name);
    if (!parsed || parsed->time.fractionDigits != loggersFractionDigits) {
        return std::nullopt;
    }
    return parsed->time.instant;
}

} // namespace quellrec::lsf
