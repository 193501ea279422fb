# Libraries the system stands on (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
find_package(LibXml2 REQUIRED)
find_library(CRYPT_LIB crypt REQUIRED)
set(YLIB_DEPENDENCY_LIBS PkgConfig::ICU LibXml2::LibXml2 ${CRYPT_LIB})
