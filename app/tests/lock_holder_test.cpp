/*
 * Checks how the process holding a flock lock on a given file is found. The table test feeds texts
 * in the form of /proc/locks through a string stream and looks for one fixed device and inode. The
 * last test asks the running system about a real temporary file, before and after this process
 * locks it.
 */
#include "app/lock_holder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace quellrec::app;

// The file the listings below look for: device fe:00, inode 10954033.
const dev_t device = makedev(0xfe, 0x00);
const ino_t inode = 10954033;

struct Listing {
    const char* label;
    const char* text;
    pid_t holder; // 0: none found
};

// GoogleTest finds this overload by the argument's type and prints the label in place of the
// struct's bytes.
void PrintTo(const Listing& listing, std::ostream* out) {
    *out << listing.label;
}

class FindFlockHolder : public testing::TestWithParam<Listing> {};

TEST_P(FindFlockHolder, TakesOnlyAFlockHolderOfThatFile) {
    std::istringstream listing(GetParam().text);
    const std::optional<pid_t> holder = findFlockHolder(listing, device, inode);
    // No holder is compared as 0, which lets the table use a plain number.
    EXPECT_EQ(holder.value_or(0), GetParam().holder);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, FindFlockHolder,
    testing::Values(
        Listing{"Holder", "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10954033 0 EOF\n", 4242},
        Listing{"AmongOthers",
                "1: POSIX  ADVISORY  WRITE 17 fe:00:10954033 0 EOF\n"
                "2: OFDLCK ADVISORY  WRITE -1 fe:00:10954033 0 EOF\n"
                "3: FLOCK  ADVISORY  WRITE 18 fe:00:10954034 0 EOF\n"
                "4: FLOCK  ADVISORY  WRITE 19 fe:01:10954033 0 EOF\n"
                "5: FLOCK  ADVISORY  WRITE 20 fd:00:10954033 0 EOF\n"
                "6: FLOCK  ADVISORY  WRITE 4242 fe:00:10954033 0 EOF\n",
                4242},
        Listing{"WaiterIsNoHolder", "1: -> FLOCK  ADVISORY  WRITE 99 fe:00:10954033 0 EOF\n", 0},
        Listing{"RecordLockOnly", "1: POSIX  ADVISORY  WRITE 17 fe:00:10954033 0 EOF\n", 0},
        Listing{"OutsideThePidNamespace", "1: FLOCK  ADVISORY  WRITE 0 fe:00:10954033 0 EOF\n", 0},
        Listing{"InodeOnlyBegins", "1: FLOCK  ADVISORY  WRITE 7 fe:00:109540330 0 EOF\n", 0},
        Listing{"Garbled", "FLOCK\n1: FLOCK ADVISORY WRITE x fe:00:10954033\n1: FLOCK A W 5 fe\n",
                0},
        Listing{"Empty", "", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FlockHolder, TheSystemTellsThisProcessForItsOwnLock) {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/quellrec-lock-holder-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    // Asking before the lock is taken shows that the answer below comes from the flock call; the
    // unlinked file keeps its inode while fd is open.
    EXPECT_FALSE(flockHolder(status.st_dev, status.st_ino));
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(flockHolder(status.st_dev, status.st_ino).value_or(0), ::getpid());
    ::close(fd);
}

} // namespace
