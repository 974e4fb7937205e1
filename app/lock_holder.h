#pragma once

// Who holds a flock(2) lock, as the kernel lists it in /proc/locks. flock locks have no
// query call of their own (F_GETLK and F_OFD_GETLK see only record locks), so the listing is
// the one place the system tells.

#include <sys/types.h>

#include <istream>
#include <optional>

namespace quellrec::app {

// The process that holds a flock lock on the file `inode` of `device`, read from a listing in
// the form of /proc/locks. None when the listing shows no such lock, or shows it without a
// process id (0: a holder outside this pid namespace).
std::optional<pid_t> findFlockHolder(std::istream& locks, dev_t device, ino_t inode);

// The same from the system's own listing, read again a few times when the lock is not in it
// (see the definition); none when it cannot be read.
std::optional<pid_t> flockHolder(dev_t device, ino_t inode);

} // namespace quellrec::app
