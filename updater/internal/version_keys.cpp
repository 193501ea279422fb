/*
 * Reads version keys from files and turns their text into numbers that can be compared. A caller
 * reads a key into a fixed buffer, parses it, combines major and minor with VersionOf and tests
 * the record with IsValidVersion.
 */
#include "updater/internal/version_keys.h"

#include <climits>
#include <cstdlib>

#include "ylib_file.h"

namespace updt {

bool ReadVersionKey(const char *szFile, const char *szKey, char *szValue, int cbValue)
{
    if (cbValue <= 0) return false;
    szValue[0] = '\0';
    // A result of 0 counts as a failure too, so a key with an empty value is treated like an
    // absent one.
    if (YLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, 0) > 0) return true;
    szValue[0] = '\0';
    return false;
}

int32_t ParseDecimal32(const char *szText)
{
    const long long value = std::strtoll(szText, nullptr, 10);
    // Clamped, not wrapped: "3000000000" becomes 2147483647 and cannot turn negative.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t ParseDecimal64(const char *szText) { return std::strtoll(szText, nullptr, 10); }

// Major 5 with minor 102 gives 500 + 2 = 502, the same as minor 2.
int32_t VersionOf(int32_t nMajor, int32_t nMinor)
{
    // Computed wide: a major version read from a longer field must not
    // overflow the product.
    const long long version = static_cast<long long>(nMajor) * 100 + nMinor % 100;
    if (version > INT32_MAX) return INT32_MAX;
    if (version < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(version);
}

// Major 1, minor 0 gives 100 and passes; major 0, minor 99 gives 99 and fails.
bool IsValidVersion(int32_t nBuild, int32_t nVersion) { return nBuild != 0 && nVersion > 99; }

bool JoinPath(std::string &path, const char *szFirst, const char *szSecond, std::size_t cbMax)
{
    path = std::string(szFirst) + "/" + szSecond;
    // Strictly less, to leave a byte for the terminator: with cbMax 8 a joined path of 7
    // characters fits.
    if (path.size() < cbMax) return true;
    path.clear();
    return false;
}

} // namespace updt
