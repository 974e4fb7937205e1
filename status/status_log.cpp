#include "status/status_log.h"

#include <exception>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace quellrec::status {

namespace {

const char* levelText(StatusLevel level) {
    switch (level) {
    case StatusLevel::Info:
        return "INFO";
    case StatusLevel::Warning:
        return "WARNING";
    default:
        return "ERROR";
    }
}

nlohmann::json makeRecord(StatusLevel level, std::int32_t id, const std::string& text) {
    nlohmann::json record = nlohmann::json::object();
    record["STATUS"] = levelText(level);
    record["LMID"] = std::to_string(id);
    record["TEXT"] = text;
    return record;
}

// Serialises before the file is opened, so a record that cannot be serialised (invalid
// UTF-8) leaves the previous record in place instead of an emptied file.
void save(const std::string& path, const nlohmann::json& record) {
    try {
        const std::string text =
            record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
        out << text;
    } catch (const std::exception&) {
        // The status file is best effort: a failed record must not end the run.
    }
}

} // namespace

StatusLog::StatusLog(const std::string& path) : path_(path) {
    if (std::filesystem::exists(std::filesystem::status(path_))) {
        std::ofstream truncate(path_, std::ios::out | std::ios::trunc);
    }
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text) {
    save(path_, makeRecord(level, id, text));
}

void StatusLog::write(StatusLevel level, std::int32_t id, const std::string& text,
                      const std::vector<std::string>& values) {
    try {
        nlohmann::json record = makeRecord(level, id, text);
        nlohmann::json list = nlohmann::json::array();
        // Readers expect an empty array in front of the values, even when there are none.
        list.push_back(nlohmann::json::array());
        for (std::size_t index = 0; index < values.size(); ++index) {
            list.push_back({{"INDEX", std::to_string(index)}, {"VALUE", values[index]}});
        }
        record["VALUES"] = std::move(list);
        save(path_, record);
    } catch (const std::exception&) {
        // Building the record can run out of memory; that must not end the run either.
    }
}

} // namespace quellrec::status
