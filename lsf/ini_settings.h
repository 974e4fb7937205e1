#pragma once

#include "failure/explanation.h"
#include "lsf/riff.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quellrec::lsf {

// Key=value text grouped under "[Section]" header lines, as read once from
// its chunk. Lookups never change the chunk.
class IniSettings {
public:
    explicit IniSettings(std::shared_ptr<Lumvex::Core::RIFFChunk> chunk);

    // The value of `key` inside `section` (given with its brackets). `value`
    // is assigned only when the found value is not empty.
    bool getString(const std::string& section, const std::string& key, std::string& value);
    // As std::stoi converts; false when missing or not a number. Beyond 32 bits,
    // std::out_of_range "stoi", explained by the key, the section and the value.
    bool getInt(const std::string& section, const std::string& key, std::int64_t& value);
    // As std::stod converts; false when missing or not a number. Out of range,
    // std::out_of_range "stod", explained by the key, the section and the value.
    bool getDouble(const std::string& section, const std::string& key, double& value);

    const std::string& text() const { return text_; }

private:
    // The value as an explanation shows it: bytes other than printable ASCII
    // become "?", at most 64 kept.
    static std::string printable(const std::string& text);

    // A value that does not start with a number answers false; a number out
    // of range for `kind` raises the conversion's std::out_of_range, explained
    // by the setting to mend.
    template <class T, class Convert>
    bool getNumber(const std::string& section, const std::string& key, T& value, Convert convert,
                   const char* kind) {
        std::string text;
        if (!getString(section, key, text)) {
            return false;
        }
        try {
            value = convert(text);
        } catch (const std::invalid_argument&) {
            return false;
        } catch (const std::out_of_range& error) {
            failure::throwExplained(error, "setting \"" + key + "\" in section " + section +
                                               " has the value \"" + printable(text) +
                                               "\", which is out of range for " + kind);
        }
        return true;
    }

    std::shared_ptr<Lumvex::Core::RIFFChunk> chunk_;
    std::string text_;
    std::stringstream stream_;
};

} // namespace quellrec::lsf
