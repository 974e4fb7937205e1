/* The least a store of one measurement can cost with the logger's design, as a program of
 * its own: per round exactly the system calls the design needs, and nothing of the
 * logger's code. The benchmark runs it between the logger's runs.
 *
 * Per round, in the logger's order:
 *   - make room: statfs of the destination; in a full ring (more than 10000 entries) the
 *     oldest entry by name is deleted. The space is asked again after a deletion only while
 *     it is short, as the logger does: a deletion takes no space;
 *   - the flush: the stored file's bytes written in place over the working file, in one
 *     write (the changed spans of a measurement run from its first record to its last
 *     sample);
 *   - the copy: a new hidden file created in the destination, given the working file's mode
 *     plus group write, filled by copy_file_range from the working file's open descriptor,
 *     synced, closed and renamed to its name.
 * The destination is reached through a descriptor of its own, the working file through the
 * descriptor it was opened with.
 *
 * With --checks it also makes the three checks the logger adds to the design, each one look
 * at a path: before making room, that the destination's path still names the directory opened
 * (a stat) and that the working file's lock file still names the one locked (an lstat); before
 * the write, that the working file's path still names the file open at its size (a stat, the
 * core library's test before a write in place).
 *
 * Usage: quellrec_store_floor [--checks] WORKING STORED DESTINATION ROUNDS PREFIX
 *   WORKING is made (or emptied) from STORED's bytes before the first round (with --checks,
 *   and WORKING.lock); the files are stored as PREFIX followed by the round number and
 *   ".lsf". Prints one line per round: its time in nanoseconds. */

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

enum { maximumNames = 10000 };
static const uint64_t minimumAvailable = UINT64_C(1) << 30;

static void fail(const char* what) {
    fprintf(stderr, "quellrec_store_floor: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int64_t nowNanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* In huge pages where the kernel gives them: a floor takes the best case, and the writes
 * from a buffer of 4 KiB pages took about 6 % longer at 1e5 samples (400 KB) here, the
 * misses of the translation buffer being dear in a virtual machine. */
static char* readWholeFile(const char* path, size_t* size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        fail(path);
    }
    const size_t hugePage = (size_t)2 << 20;
    const size_t reserved = ((size_t)status.st_size + hugePage) / hugePage * hugePage;
    char* bytes = aligned_alloc(hugePage, reserved);
    if (bytes != NULL) {
        madvise(bytes, reserved, MADV_HUGEPAGE);
    }
    size_t done = 0;
    while (bytes != NULL && done < (size_t)status.st_size) {
        const ssize_t got = read(fd, bytes + done, (size_t)status.st_size - done);
        if (got <= 0) {
            fail(path);
        }
        done += (size_t)got;
    }
    if (bytes == NULL) {
        fail("out of memory");
    }
    close(fd);
    *size = done;
    return bytes;
}

static void writeAt(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, bytes + done, size - done, (off_t)done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fail("write of the working file");
        }
        done += (size_t)put;
    }
}

static int compareNames(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

/* The destination's entries: those listed at the start, oldest (lowest name) first, of
 * which the first `next` are deleted, and the `stored` ones since. */
struct Ring {
    char** names;
    size_t count;
    size_t next;
    size_t stored;
};

static struct Ring listRing(const char* directory) {
    struct Ring ring = {NULL, 0, 0, 0};
    size_t capacity = 0;
    DIR* listing = opendir(directory);
    if (listing == NULL) {
        fail(directory);
    }
    for (struct dirent* entry = readdir(listing); entry != NULL; entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        if (ring.count == capacity) {
            capacity = capacity ? 2 * capacity : 1024;
            ring.names = realloc(ring.names, capacity * sizeof *ring.names);
        }
        if (ring.names == NULL || (ring.names[ring.count] = strdup(entry->d_name)) == NULL) {
            fail("out of memory");
        }
        ++ring.count;
    }
    closedir(listing);
    if (ring.count > 0) {
        qsort(ring.names, ring.count, sizeof *ring.names, compareNames);
    }
    return ring;
}

static int enoughSpace(int directory) {
    struct statfs space;
    if (fstatfs(directory, &space) != 0) {
        fail("statfs of the destination");
    }
    return (uint64_t)space.f_bavail * (uint64_t)space.f_bsize >= minimumAvailable;
}

static void makeRoom(int directory, struct Ring* ring) {
    int enough = enoughSpace(directory);
    while (!enough || ring->count - ring->next + ring->stored > maximumNames) {
        /* A run stores far fewer files than a ring holds: the names listed at the start are
         * the ones deleted. */
        if (ring->next == ring->count) {
            errno = ENOSPC;
            fail("disk full?");
        }
        /* A failed deletion drops the name all the same, as the ring's rule does. */
        unlinkat(directory, ring->names[ring->next++], 0);
        if (!enough) {
            enough = enoughSpace(directory);
        }
    }
}

/* The file that `path` names (following links, or not) is the one `status` describes. */
static void checkSame(const char* path, int followLinks, const struct stat* status) {
    struct stat now;
    if ((followLinks ? stat(path, &now) : lstat(path, &now)) != 0 || now.st_dev != status->st_dev ||
        now.st_ino != status->st_ino) {
        errno = ESTALE;
        fail(path);
    }
}

static void copyAll(int from, int to, size_t size) {
    off_t offset = 0;
    while ((size_t)offset < size) {
        const ssize_t copied = copy_file_range(from, &offset, to, NULL, size - (size_t)offset, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            fail("copy_file_range");
        }
    }
}

int main(int argc, char** argv) {
    const int checks = argc > 1 && strcmp(argv[1], "--checks") == 0;
    argv += checks;
    argc -= checks;
    if (argc != 6) {
        fprintf(
            stderr,
            "usage: quellrec_store_floor [--checks] WORKING STORED DESTINATION ROUNDS PREFIX\n");
        return 2;
    }
    const char* prefix = argv[5];
    const int rounds = atoi(argv[4]);
    size_t size = 0;
    char* bytes = readWholeFile(argv[2], &size);
    const int working = open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int directory = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat workingStatus;
    struct stat directoryStatus;
    if (working < 0 || directory < 0 || fstat(working, &workingStatus) != 0 ||
        fstat(directory, &directoryStatus) != 0) {
        fail("open");
    }
    char lockFile[4096];
    struct stat lockStatus;
    snprintf(lockFile, sizeof lockFile, "%s.lock", argv[1]);
    if (checks) {
        const int lock = open(lockFile, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0 || fstat(lock, &lockStatus) != 0) {
            fail(lockFile);
        }
        close(lock);
    }
    /* The working file exists before the first round, as the logger's does. */
    writeAt(working, bytes, size);
    struct Ring ring = listRing(argv[3]);
    int64_t* times = malloc((size_t)(rounds > 0 ? rounds : 1) * sizeof *times);
    if (times == NULL) {
        fail("out of memory");
    }
    char name[256];
    char temporary[300];
    for (int round = 0; round < rounds; ++round) {
        const int64_t start = nowNanoseconds();
        if (checks) {
            checkSame(argv[3], 1, &directoryStatus);
            checkSame(lockFile, 0, &lockStatus);
        }
        makeRoom(directory, &ring);
        if (checks) {
            struct stat atPath;
            if (stat(argv[1], &atPath) != 0 || atPath.st_ino != workingStatus.st_ino ||
                (size_t)atPath.st_size != size) {
                fail("the working file was replaced");
            }
        }
        writeAt(working, bytes, size);
        snprintf(name, sizeof name, "%s%07d.lsf", prefix, round);
        snprintf(temporary, sizeof temporary, ".%s.part", name);
        const int file = openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                S_IRUSR | S_IWUSR);
        if (file < 0) {
            fail(temporary);
        }
        if (fchmod(file, (workingStatus.st_mode & 07777) | S_IWGRP) != 0) {
            fail("fchmod");
        }
        copyAll(working, file, size);
        if (fsync(file) != 0) {
            fail("fsync");
        }
        if (close(file) != 0) {
            fail("close");
        }
        if (renameat(directory, temporary, directory, name) != 0) {
            fail("rename");
        }
        ++ring.stored;
        times[round] = nowNanoseconds() - start;
    }
    for (int round = 0; round < rounds; ++round) {
        printf("%lld\n", (long long)times[round]);
    }
    for (size_t index = 0; index < ring.count; ++index) {
        free(ring.names[index]);
    }
    free(ring.names);
    free(times);
    free(bytes);
    close(directory);
    close(working);
    if (checks) {
        unlink(lockFile);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
