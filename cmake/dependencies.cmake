# Libraries the system stands on (installed by scripts/setup.sh; for the board
# taken from the sysroot of the toolchain file, cmake/powerpc-linux-gnu.cmake).
option(YLIB_HOST_DEPENDENCY_HEADERS
  "Board build without a sysroot of the dependencies: compile against this machine's headers of them and link the program with their symbols left unresolved (a program for the check alone)"
  OFF)
if(YLIB_HOST_DEPENDENCY_HEADERS)
  if(NOT CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "YLIB_HOST_DEPENDENCY_HEADERS is for a build for the board")
  endif()
  # The cross compiler's C library comes first, the dependencies' headers
  # (ICU, libxml2, nettle, crypt) after it, and none of this machine's own
  # C library headers (its multiarch folder is never searched).
  add_library(ylib_dependency_headers INTERFACE)
  target_compile_options(ylib_dependency_headers INTERFACE
    "SHELL:-idirafter /usr/include" "SHELL:-idirafter /usr/include/libxml2")
  # The program is linked all the same, against the cross compiler's C
  # library, C++ runtime and librt: the dependencies' symbols alone have
  # nothing to resolve them, and the link leaves every unresolved symbol
  # standing for scripts/target_check.sh to check that each one is one of
  # theirs (a symbol of libatomic, say, is not). Such a program cannot run.
  target_link_options(ylib_dependency_headers INTERFACE "LINKER:--unresolved-symbols=ignore-all")
  target_link_libraries(ylib_dependency_headers INTERFACE rt)
  set(YLIB_DEPENDENCY_LIBS ylib_dependency_headers)
  # The converter tables' data folder is named after the ICU whose headers
  # the objects see: this machine's.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ICU REQUIRED icu-uc)
  return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# DES and MD4 of the SMB password hashes (nettle-dev).
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
find_package(LibXml2 REQUIRED)
find_library(CRYPT_LIB crypt REQUIRED)
set(YLIB_DEPENDENCY_LIBS PkgConfig::ICU PkgConfig::NETTLE LibXml2::LibXml2 ${CRYPT_LIB})
# Berkeley DB 1.85 (libdb1-compat) ships no link name: the library itself,
# in the library folders of this machine or of the sysroot.
find_library(DB185_LIB NAMES libdb1.so.2 REQUIRED)
list(APPEND YLIB_DEPENDENCY_LIBS ${DB185_LIB})
# timer_create, for the bounded lock waits, lives in librt on older C libraries.
find_library(RT_LIB rt REQUIRED)
list(APPEND YLIB_DEPENDENCY_LIBS ${RT_LIB})
