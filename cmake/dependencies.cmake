# Libraries the system stands on (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# DES and MD4 of the SMB password hashes (nettle-dev).
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
find_package(LibXml2 REQUIRED)
find_library(CRYPT_LIB crypt REQUIRED)
set(YLIB_DEPENDENCY_LIBS PkgConfig::ICU PkgConfig::NETTLE LibXml2::LibXml2 ${CRYPT_LIB})
# Berkeley DB 1.85 (libdb1-compat) ships no link name: take the library itself.
find_file(DB185_LIB NAMES libdb1.so.2 PATHS /lib /usr/lib /lib/x86_64-linux-gnu NO_DEFAULT_PATH REQUIRED)
list(APPEND YLIB_DEPENDENCY_LIBS ${DB185_LIB})
# timer_create, for the bounded lock waits, lives in librt on older C libraries.
find_library(RT_LIB rt REQUIRED)
list(APPEND YLIB_DEPENDENCY_LIBS ${RT_LIB})
