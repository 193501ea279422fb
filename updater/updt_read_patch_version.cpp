/*
 * Reads the VERSION file of an unpacked patch into an UPDTVERSION. All keys are first read as text
 * into local buffers; only when none is missing are they converted, stored and checked. A failure
 * returns -1 and puts a result code in pCode, with a separate code for a missing "unique" key;
 * null arguments return -1 without a code.
 */
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/version_keys.h"
#include "updt_analysis.h"

namespace {

constexpr std::size_t kPathSize = 512;
constexpr int kSizeSize = 128;

// The file must be a non-empty regular file its owner may read.
bool UsableVersionFile(const std::string &path)
{
    struct stat st;
    // 0xF000 selects the file type and 0x0100 the owner's read bit. A regular file with mode 0644
    // is 0x81A4 and masks to 0x8100, which passes; a folder with mode 0755 is 0x41ED and masks to
    // 0x4100, which does not. The bit tested is the owner's, whoever runs the updater.
    return stat(path.c_str(), &st) == 0 && st.st_size != 0 && (st.st_mode & 0xF100) == 0x8100;
}

} // namespace

extern "C" int UPDTReadPatchVersion(const char *szFolder, UPDTVERSION *pVersion, int *pCode)
{
    if (szFolder == nullptr || pVersion == nullptr || pCode == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    std::string path;
    if (!updt::JoinPath(path, szFolder, "VERSION", kPathSize) || !UsableVersionFile(path)) {
        // With no path formed, the log names the folder instead.
        YLOG_ERR("the file [%s]", path.empty() ? szFolder : path.c_str());
        *pCode = UPDT_RESULT_PATCH_VERSION;
        return -1;
    }
    const char *szFile = path.c_str();

    // Held locally until the other keys are read as well, so a missing key leaves the caller's
    // structure untouched.
    char szUnique[UPDT_UNIQUE_SIZE];
    if (!updt::ReadVersionKey(szFile, "unique", szUnique, sizeof szUnique)) {
        *pCode = UPDT_RESULT_PATCH_UNIQUE;
        return -1;
    }

    char szMajor[updt::kVersionNumberSize], szMinor[updt::kVersionNumberSize];
    char szPhase[updt::kVersionPhaseSize], szBuild[updt::kVersionBuildSize];
    char szExtract[kSizeSize], szPackage[kSizeSize];
    struct Key {
        const char *name;
        char *value;
        int size;
        const char *missing;
    };
    // Each row ties a key to its buffer, the size of that buffer and the message for its absence.
    // The size must match the buffer, as it is the limit given to ReadVersionKey. A further key
    // also needs its own conversion below.
    const Key keys[] = {
        {"majorversion", szMajor, updt::kVersionNumberSize, "Fail to read new major version"},
        {"minorversion", szMinor, updt::kVersionNumberSize, "Fail to read new minor version"},
        {"buildphase", szPhase, updt::kVersionPhaseSize, "Fail to read new build phase"},
        {"buildnumber", szBuild, updt::kVersionBuildSize, "Fail to read new build number"},
        {"extractsize", szExtract, kSizeSize, "Fail to get patch size"},
        {"packageextractsize", szPackage, kSizeSize, "Fail to get package size"},
    };
    for (const Key &k : keys) {
        if (!updt::ReadVersionKey(szFile, k.name, k.value, k.size)) {
            YLOG_ERR("%s", k.missing);
            *pCode = UPDT_RESULT_PATCH_VERSION;
            return -1;
        }
    }

    // From here on the caller's structure is written, before the values are checked. After a
    // return of -1 it may hold rejected numbers, so the return value has to be looked at first.
    std::memcpy(pVersion->unique, szUnique, sizeof szUnique);
    pVersion->majorversion = updt::ParseDecimal32(szMajor);
    pVersion->minorversion = updt::ParseDecimal32(szMinor);
    pVersion->buildphase = updt::ParseDecimal32(szPhase);
    pVersion->buildnumber = updt::ParseDecimal32(szBuild);
    // Derived from the two numbers just parsed, so it must come after them; IsValidVersion below
    // gets this combined value.
    pVersion->version = updt::VersionOf(pVersion->majorversion, pVersion->minorversion);
    pVersion->extractsize = updt::ParseDecimal64(szExtract);
    pVersion->packageextractsize = updt::ParseDecimal64(szPackage);
    // A negative size would pass every room check.
    if (pVersion->extractsize < 0 || pVersion->packageextractsize < 0) {
        YLOG_ERR("bad extractsize or packageextractsize of patch in [%s]: %s, %s", szFile,
                 szExtract, szPackage);
        *pCode = UPDT_RESULT_PATCH_VERSION;
        return -1;
    }
    // The log shows the texts as read, not the parsed numbers, so a value that did not convert as
    // expected can be recognised.
    if (!updt::IsValidVersion(pVersion->buildnumber, pVersion->version)) {
        YLOG_ERR("bad buildnumber or version of patch in [%s]: %s, %s, %s", szFile, szBuild, szMajor,
                 szMinor);
        *pCode = UPDT_RESULT_PATCH_VERSION;
        return -1;
    }
    return 0;
}
