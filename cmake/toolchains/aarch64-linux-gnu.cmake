# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). ctest runs the test programs through
# qemu-aarch64-static, so no binfmt set-up is needed; libraries of the
# target come from the cross toolchain's sysroot and from Debian's arm64
# multiarch packages (dpkg --add-architecture arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The sysroot of the cross toolchain, where the target's C and C++ runtime
# and its dynamic loader live. The arm64 reference packages pull in Debian's
# own arm64 C library, whose multiarch directory the loader searches first;
# a loader and a C library of different builds hang at the first thread, so
# the sysroot's libraries come first on the program's library path.
set(ZUL_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${ZUL_AARCH64_SYSROOT}
  -E LD_LIBRARY_PATH=${ZUL_AARCH64_SYSROOT}/lib)

# Target libraries and headers: the sysroot, then the arm64 multiarch
# directories under /usr; programs (cjpeg, djpeg, java) are the host's.
set(CMAKE_FIND_ROOT_PATH ${ZUL_AARCH64_SYSROOT} /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
