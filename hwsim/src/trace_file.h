#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace hwsim {

// The file that LUMVEX_HW_TRACE names: one JSON object per line, appended.
class TraceFile {
public:
    // Throws std::runtime_error naming the file when it cannot be opened.
    explicit TraceFile(const std::string& path);

    // Writes the line and hands it to the system at once, so that a process
    // ended by a signal keeps every line it traced.
    void write(const nlohmann::ordered_json& line);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

} // namespace hwsim
