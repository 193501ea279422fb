/*
 * Reads the identity and version of the system installed under a root folder. "unique" comes from
 * zelkinfo.conf and the numbers from VERSION, both in etc.defaults, and each file has its own
 * result code for pCode. The numbers are read as text, converted and then checked with the same
 * helpers as the patch's version, so the two can be compared.
 */
#include <string>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/version_keys.h"
#include "updt_analysis.h"

namespace {

// Limit given to JoinPath for both paths; a root that does not fit ends in the same error code as
// a file that cannot be read.
constexpr std::size_t kPathSize = 128;

} // namespace

extern "C" int UPDTReadSysVersion(const char *szRoot, UPDTSYSVERSION *pSys, int *pCode)
{
    if (szRoot == nullptr || pSys == nullptr || pCode == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    // Formed "%s/%s" with the absolute paths, so the running system's begin
    // with three slashes.
    std::string info, version;
    // The key goes straight into the caller's structure, so pSys->unique may already be filled
    // when a later step returns -1.
    if (!updt::JoinPath(info, szRoot, "/etc.defaults/zelkinfo.conf", kPathSize) ||
        !updt::ReadVersionKey(info.c_str(), "unique", pSys->unique, sizeof pSys->unique)) {
        YLOG_ERR("fail to read company in %s", info.empty() ? szRoot : info.c_str());
        *pCode = UPDT_RESULT_SYS_UNIQUE;
        return -1;
    }

    char szMajor[updt::kVersionNumberSize], szMinor[updt::kVersionNumberSize];
    char szPhase[updt::kVersionPhaseSize], szBuild[updt::kVersionBuildSize];
    struct Key {
        const char *name;
        char *value;
        int size;
        const char *what;
    };
    // The sizes are the limits for the buffers beside them and must be changed together with them.
    const Key keys[] = {
        {"majorversion", szMajor, updt::kVersionNumberSize, "major version"},
        {"minorversion", szMinor, updt::kVersionNumberSize, "minor version"},
        {"buildphase", szPhase, updt::kVersionPhaseSize, "buildphase"},
        {"buildnumber", szBuild, updt::kVersionBuildSize, "buildnumber"},
    };
    // The path is formed once, but a failure is reported inside the loop: the first key then logs
    // szRoot and returns the version code, so no key is read from an unformed path.
    const bool blPath = updt::JoinPath(version, szRoot, "/etc.defaults/VERSION", kPathSize);
    for (const Key &k : keys) {
        if (!blPath || !updt::ReadVersionKey(version.c_str(), k.name, k.value, k.size)) {
            YLOG_ERR("fail to read %s in %s", k.what, blPath ? version.c_str() : szRoot);
            *pCode = UPDT_RESULT_SYS_VERSION;
            return -1;
        }
    }

    // Reached only with all four texts read. VersionOf needs both numbers, so they are converted
    // first.
    pSys->majorversion = updt::ParseDecimal32(szMajor);
    pSys->minorversion = updt::ParseDecimal32(szMinor);
    pSys->version = updt::VersionOf(pSys->majorversion, pSys->minorversion);
    pSys->buildnumber = updt::ParseDecimal32(szBuild);
    pSys->buildphase = updt::ParseDecimal32(szPhase);
    // The fields are already stored when this check fails, so they count only after a return of 0.
    if (!updt::IsValidVersion(pSys->buildnumber, pSys->version)) {
        YLOG_ERR("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, szBuild, szMajor,
                 szMinor);
        *pCode = UPDT_RESULT_SYS_VERSION;
        return -1;
    }
    return 0;
}
