# Compiles with this machine's clang against an older Debian root, so that the program asks
# for no newer glibc, and links no newer libstdc++, than that root holds (scripts/portable
# makes the root and passes its path as QUORVANE_SYSROOT).
if(NOT QUORVANE_SYSROOT)
  set(QUORVANE_SYSROOT "$ENV{QUORVANE_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${QUORVANE_SYSROOT}/usr/include")
  message(FATAL_ERROR "QUORVANE_SYSROOT (${QUORVANE_SYSROOT}) is no root with headers")
endif()
# try_compile projects see the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVANE_SYSROOT)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSROOT "${QUORVANE_SYSROOT}")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# With the target named, clang finds gcc's runtime and libstdc++ in the root's
# usr/lib/gcc/x86_64-linux-gnu/<version>.
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)

# Headers, libraries and packages from the root only; programs (7zz, the compiler) from here.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUORVANE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${QUORVANE_SYSROOT}/usr/local/lib/pkgconfig:${QUORVANE_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${QUORVANE_SYSROOT}/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
