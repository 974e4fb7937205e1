/* What single system calls of the store cost on a file system, each alone in a loop: the
 * floor of the looks at paths the logger makes per cycle (the core library's stat of the
 * working copy before a write in place, the stat of the destination's path, the lstat of the
 * lock file), of what copying from the core library's descriptor saves (an open, an fstat and
 * a close of the working copy), of the second space query a full ring no longer makes, and of
 * the permission change beside the fstat that could prove it needless. A call that does
 * nothing (getppid) is the floor of any system call.
 *
 * Usage: quellrec_syscall_costs DIRECTORY
 *   Works in DIRECTORY (made if missing) with paths of one component, as the service's
 *   destination is; prints the median of 15 runs of 20000 calls each, the runs of the calls
 *   interleaved. */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

enum { calls = 20000, runs = 15 };

static double nowNanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static void fail(const char* what) {
    fprintf(stderr, "quellrec_syscall_costs: %s: %s\n", what, strerror(errno));
    exit(1);
}

static const char* const names[] = {
    "stat of a file (the library's look before a write in place)",
    "stat of a directory (the destination's path)",
    "lstat of a file (the lock file)",
    "statx of a file, inode and size only",
    "fstat of an open file",
    "open, fstat and close of a file (the copy's source by name)",
    "fstatfs of a directory (a space query)",
    "fchmod of a new file (the copy's permission change)",
    "getppid (a system call that does nothing)",
};
enum { kinds = sizeof names / sizeof *names };

/* One call of kind `kind`; the permission change times itself, apart from making the file. */
static double once(int kind, int file, int directory) {
    struct stat status;
    struct statx extended;
    struct statfs space;
    switch (kind) {
    case 0:
        return stat("working", &status);
    case 1:
        return stat("data", &status);
    case 2:
        return lstat("working.lock", &status);
    case 3:
        return statx(AT_FDCWD, "working", 0, STATX_INO | STATX_SIZE, &extended);
    case 4:
        return fstat(file, &status);
    case 5: {
        const int opened = open("working", O_RDONLY | O_CLOEXEC);
        const int result = fstat(opened, &status);
        close(opened);
        return result;
    }
    case 6:
        return fstatfs(directory, &space);
    case 8:
        return getppid();
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: quellrec_syscall_costs DIRECTORY\n");
        return 2;
    }
    if ((mkdir(argv[1], 0755) != 0 && errno != EEXIST) || chdir(argv[1]) != 0) {
        fail(argv[1]);
    }
    static char bytes[5074];
    const int file = open("working", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int lock = open("working.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0 || lock < 0 || pwrite(file, bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes ||
        (mkdir("data", 0755) != 0 && errno != EEXIST)) {
        fail("making the files");
    }
    close(lock);
    const int directory = open("data", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        fail("data");
    }
    static double medians[kinds][runs];
    for (int run = 0; run < runs; ++run) {
        for (int kind = 0; kind < kinds; ++kind) {
            double spent = 0;
            for (int call = 0; call < calls; ++call) {
                if (kind == 7) {
                    const int made =
                        openat(directory, "new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    const double start = nowNanoseconds();
                    if (made < 0 || fchmod(made, 0664) != 0) {
                        fail("fchmod");
                    }
                    spent += nowNanoseconds() - start;
                    close(made);
                    unlinkat(directory, "new", 0);
                    continue;
                }
                const double start = nowNanoseconds();
                once(kind, file, directory);
                spent += nowNanoseconds() - start;
            }
            medians[kind][run] = spent / calls;
        }
    }
    for (int kind = 0; kind < kinds; ++kind) {
        qsort(medians[kind], runs, sizeof(double), compare);
        printf("%-62s %6.3f us (runs %.3f-%.3f)\n", names[kind], medians[kind][runs / 2] / 1000,
               medians[kind][0] / 1000, medians[kind][runs - 1] / 1000);
    }
    close(directory);
    close(file);
    return 0;
}
