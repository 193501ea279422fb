# The board: 32-bit big-endian PowerPC Linux, built with the powerpc-linux-gnu
# cross compilers. Every library and header of the dependencies comes from the
# sysroot the board's libraries were built into:
#   cmake -S . -B build-board -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake \
#         -DYLIB_SYSROOT=/path/to/sysroot
# Programs the build runs (ICU's makeconv and icupkg, our own generators under
# tools/) are this machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(YLIB_CROSS_PREFIX powerpc-linux-gnu- CACHE STRING "Prefix of the cross tools")
set(CMAKE_C_COMPILER ${YLIB_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${YLIB_CROSS_PREFIX}g++)

# The cache entry reaches the compiler checks' own projects through this list.
set(YLIB_SYSROOT "" CACHE PATH "Root of the board's headers and libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES YLIB_SYSROOT YLIB_HOST_DEPENDENCY_HEADERS)
if(YLIB_SYSROOT)
  set(CMAKE_SYSROOT ${YLIB_SYSROOT})
  set(CMAKE_FIND_ROOT_PATH ${YLIB_SYSROOT})
  # pkg-config answers for the sysroot alone: its .pc files, its paths.
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${YLIB_SYSROOT})
  set(ENV{PKG_CONFIG_LIBDIR}
      "${YLIB_SYSROOT}/usr/lib/pkgconfig:${YLIB_SYSROOT}/usr/share/pkgconfig:${YLIB_SYSROOT}/usr/lib/powerpc-linux-gnu/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
endif()

# Headers and libraries from the sysroot only, programs from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
