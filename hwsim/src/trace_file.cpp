#include "trace_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hwsim {

TraceFile::TraceFile(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (!file_) {
        throw std::runtime_error("trace " + path + ": cannot open: " + std::strerror(errno));
    }
}

void TraceFile::write(const nlohmann::ordered_json& line) {
    // A double is written in its shortest form that reads back to the same
    // double; NaN and infinities, which JSON cannot hold, become null.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), file_.get());
    std::fflush(file_.get());
}

} // namespace hwsim
