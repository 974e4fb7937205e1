/*
 * Keeps bytes in a uniquely named file in the temporary directory for as long as the object lives:
 * the constructor creates, fills and closes it, and the destructor removes it.
 */
#include "tools/lsf/scratch_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "writing a scratch file");
        }
        // write may take fewer bytes than asked; the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace

ScratchFile::ScratchFile(std::span<const std::uint8_t> bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lsf-XXXXXX").string();
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "making a scratch file");
    }
    path_ = name.data();
    // A constructor that throws gets no destructor call, so the file must be closed and removed
    // here.
    try {
        writeAll(fd, bytes);
    } catch (...) {
        ::close(fd);
        ::unlink(path_.c_str());
        throw;
    }
    ::close(fd);
}

ScratchFile::~ScratchFile() {
    ::unlink(path_.c_str());
}
