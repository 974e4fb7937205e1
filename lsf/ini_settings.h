#pragma once

#include "lsf/riff.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

// Key=value text grouped under "[Section]" header lines, as read once from
// its chunk. Lookups never change the chunk.
class IniSettings {
public:
    explicit IniSettings(std::shared_ptr<Lumvex::Core::RIFFChunk> chunk);

    // The value of `key` inside `section` (given with its brackets). `value`
    // is assigned only when the found value is not empty.
    bool getString(const std::string& section, const std::string& key, std::string& value);
    // As std::stoi converts; false when missing or not a number,
    // std::out_of_range "stoi" beyond 32 bits.
    bool getInt(const std::string& section, const std::string& key, std::int64_t& value);
    // As std::stod converts; false when missing or not a number,
    // std::out_of_range "stod" when out of range.
    bool getDouble(const std::string& section, const std::string& key, double& value);

    const std::string& text() const { return text_; }

private:
    // A value that does not start with a number answers false; a number out
    // of range raises the conversion's std::out_of_range.
    template <class T, class Convert>
    bool getNumber(const std::string& section, const std::string& key, T& value, Convert convert) {
        std::string text;
        if (!getString(section, key, text)) {
            return false;
        }
        try {
            value = convert(text);
        } catch (const std::invalid_argument&) {
            return false;
        }
        return true;
    }

    std::shared_ptr<Lumvex::Core::RIFFChunk> chunk_;
    std::string text_;
    std::stringstream stream_;
};
