// Reading the version files of a patch and of an installed system: keys read
// into buffers of fixed sizes, numbers read the way the C library's strtol
// reads them on the appliance, and the rule that makes a record valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace updt {

// The value buffers of the version keys of a patch and of a system,
// terminator included.
inline constexpr int kVersionNumberSize = 5; // majorversion, minorversion
inline constexpr int kVersionPhaseSize = 17; // buildphase
inline constexpr int kVersionBuildSize = 9;  // buildnumber

// The key's value into szValue (cbValue bytes, terminator included). True
// when the key has a value that fits; an absent key, a file that cannot be
// read and a value too long for the buffer all give false and leave
// szValue empty: a value is never cut.
bool ReadVersionKey(const char *szFile, const char *szKey, char *szValue, int cbValue);

// Leading blanks and a sign accepted, text after the digits ignored, no
// digits read as 0. The 32-bit reading saturates as a 32-bit strtol does.
int32_t ParseDecimal32(const char *szText);
int64_t ParseDecimal64(const char *szText);

// majorversion x 100 + (minorversion mod 100).
int32_t VersionOf(int32_t nMajor, int32_t nMinor);

// A record is valid when its build number is not 0 and its version is
// above 99.
bool IsValidVersion(int32_t nBuild, int32_t nVersion);

// "%s/%s" of the two texts; false (and an empty path) when it would not fit
// a buffer of cbMax bytes, terminator included.
bool JoinPath(std::string &path, const char *szFirst, const char *szSecond, std::size_t cbMax);

} // namespace updt
