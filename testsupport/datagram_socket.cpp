/*
 * Makes a close-on-exec datagram socket and binds it to a file-system path, throwing at the first
 * step that fails.
 */
#include "testsupport/datagram_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace quellrec::testsupport {

BoundDatagramSocket::BoundDatagramSocket(const std::filesystem::path& path)
    : path_(path.string()), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (!fd_) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating null: of its 108 bytes on Linux a path may fill 107,
    // which keeps the strcpy below in bounds.
    if (path_.size() >= sizeof address.sun_path) {
        throw std::length_error("socket path too long: " + path_);
    }
    std::strcpy(address.sun_path, path_.c_str());
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind " + path_);
    }
}

} // namespace quellrec::testsupport
