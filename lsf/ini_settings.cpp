/*
 * Copies a chunk's text once and answers each lookup by scanning that copy line by line. getInt
 * and getDouble go through getNumber, which fetches the text with getString and then converts it.
 * Lookups move the position of the one shared stream, so they must not run concurrently on the
 * same object.
 */
#include "lsf/ini_settings.h"

#include <algorithm>
#include <stdexcept>

namespace quellrec::lsf {

IniSettings::IniSettings(std::shared_ptr<Lumvex::Core::RIFFChunk> chunk)
    : chunk_(std::move(chunk)) {
    const auto bytes = readAllData(*chunk_);
    text_.assign(bytes.begin(), bytes.end());
    stream_.str(text_);
}

bool IniSettings::getString(const std::string& section, const std::string& key,
                            std::string& value) {
    // Every lookup reads from the start, whatever an earlier one left behind.
    stream_.clear();
    // The flags must be cleared first: a scan that ran off the end leaves failbit set, and seekg
    // would then not move.
    stream_.seekg(0);

    bool inside = false;
    std::string line;
    while (std::getline(stream_, line)) {
        std::erase(line, '\r');
        if (!inside) {
            inside = line == section;
            continue;
        }
        // The section ends at the first line holding "[", so a later section of the same name is
        // not searched.
        if (line.find('[') != std::string::npos) {
            return false;
        }
        if (line.empty()) {
            continue;
        }
        // Without an "=", the whole line is both the key and the value.
        const auto equals = line.find('=');
        const std::string lineKey = equals == std::string::npos ? line : line.substr(0, equals);
        if (lineKey != key) {
            continue;
        }
        const std::string found = equals == std::string::npos ? line : line.substr(equals + 1);
        // An empty value still counts as found; getNumber then converts an empty text, which
        // answers false.
        if (!found.empty()) {
            value = found;
        }
        return true;
    }
    return false;
}

bool IniSettings::getInt(const std::string& section, const std::string& key, std::int64_t& value) {
    return getNumber(
        section, key, value, [](const std::string& text) { return std::stoi(text); },
        "a 32-bit integer");
}

bool IniSettings::getDouble(const std::string& section, const std::string& key, double& value) {
    return getNumber(
        section, key, value, [](const std::string& text) { return std::stod(text); },
        "a real number");
}

std::string IniSettings::printable(const std::string& text) {
    constexpr std::size_t limit = 64;
    std::string shown = text.substr(0, limit);
    for (char& c : shown) {
        // Bytes from 0x80 up are caught whether char is signed (below 0x20) or unsigned (above
        // 0x7e).
        if (c < 0x20 || c > 0x7e) {
            c = '?';
        }
    }
    return text.size() > limit ? shown + "..." : shown;
}

} // namespace quellrec::lsf
