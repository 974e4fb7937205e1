# Cross-builds for 64-bit ARM Linux with Debian's cross compiler and the arm64
# multiarch packages of the libraries (scripts/install-cross-deps.sh installs
# both). Built programs, test listing included, run under qemu-user.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUELLREC_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUELLREC_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUELLREC_CROSS_TRIPLET}-g++)

# Debian keeps arm64 libraries and their CMake packages in the multiarch
# directories of the host's /usr (lib/aarch64-linux-gnu), so the host's root
# stays a search root; the library architecture makes CMake look there rather
# than in the x86-64 directories. The cross C library has its own root.
# Programs (pkg-config and the like) come from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUELLREC_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${QUELLREC_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config, but reading only the arm64 .pc files and the
# architecture-independent ones.
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/${QUELLREC_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# Programs run with the arm64 dynamic loader of Debian's multiarch libc6:arm64,
# which the arm64 library packages depend on; it matches the libc they load,
# as on the board. The cross compiler's own copy in /usr/aarch64-linux-gnu is
# a separate build, so it serves (through -L) only where the multiarch one is
# missing. The emulator's path is absolute so that tests which start a built
# program themselves (execve, no PATH lookup) can put it in front of it.
if(EXISTS /usr/lib/${QUELLREC_CROSS_TRIPLET}/ld-linux-aarch64.so.1)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64;-L;/usr/${QUELLREC_CROSS_TRIPLET})
endif()
