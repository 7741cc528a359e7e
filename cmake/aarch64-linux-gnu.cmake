# Cross build for 64-bit ARM with Debian's cross compiler, against Debian's
# arm64 libraries unpacked into a sysroot (scripts/aarch64-sysroot.sh);
# `make aarch64` passes its folder as KIVOLT_AARCH64_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT KIVOLT_AARCH64_SYSROOT)
  set(KIVOLT_AARCH64_SYSROOT "$ENV{KIVOLT_AARCH64_SYSROOT}")
endif()
# Checks that the compiler works run in fresh projects, which see the folder
# only through the environment.
set(ENV{KIVOLT_AARCH64_SYSROOT} "${KIVOLT_AARCH64_SYSROOT}")
set(CMAKE_SYSROOT "${KIVOLT_AARCH64_SYSROOT}")

# Libraries, headers and package files come from the sysroot alone; programs
# (pkg-config, ccache) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")

# The test programs run under qemu-user, with the sysroot's loader and libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${CMAKE_SYSROOT}")
