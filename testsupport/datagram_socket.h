#pragma once

#include "handle/owned_handle.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace quellrec::testsupport {

// An AF_UNIX datagram socket bound at a path, as a service manager's notification socket
// is: the peer end for tests of what the logger sends. Closed at destruction; the path stays
// for the test's directory to remove.
class BoundDatagramSocket {
public:
    // std::system_error when the socket cannot be made or bound, std::length_error when the
    // path does not fit a socket address.
    explicit BoundDatagramSocket(const std::filesystem::path& path);

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

private:
    struct Descriptor {
        using Handle = int;
        static constexpr int empty = -1;
        static void close(int fd) noexcept { ::close(fd); }
    };

    std::string path_;
    handle::OwnedHandle<Descriptor> fd_;
};

} // namespace quellrec::testsupport
