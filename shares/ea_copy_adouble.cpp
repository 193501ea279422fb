/*
 * Copies or converts an AppleDouble file according to the mode. The plain modes copy it as it is;
 * the others read the source's header and pass both paths to the converter for its version. A
 * missing or empty source counts as success in the converting modes.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <strings.h>

#include "core/internal/log.h"
#include "shares/internal/ea_adouble.h"
#include "shares/internal/ea_side.h"

namespace {

// -32 for a companion of "Icon\r" (a folder's custom icon, which FAT and NTFS
// clients keep apart), -33 for a name with a character those volumes refuse,
// 0 otherwise.
int CheckCompanionName(const char *dst)
{
    const char *name = zelk::ea::LastComponent(dst);
    // Tested before the character set below, which also holds the carriage return and would give
    // -33. The length test keeps name + 2 inside the string.
    if (std::strlen(name) >= 2 && strcasecmp(name + 2, "Icon\r") == 0)
        return -32;
    if (std::strpbrk(name, "\\/:*?\"><|\r\n"))
        return -33;
    return 0;
}

} // namespace

extern "C" int EACopyAdouble(const char *szSrc, const char *szDst, int mode)
{
    using namespace zelk::ea;
    if (!szSrc || !szDst || mode < 0 || mode > 3)
        return -1;
    if (mode == ZELK_EA_AD_TO_COMPANION || mode == ZELK_EA_AD_COPY_CHECKED) {
        const int name = CheckCompanionName(szDst);
        if (name != 0)
            return name;
    }
    if (mode == ZELK_EA_AD_COPY || mode == ZELK_EA_AD_COPY_CHECKED)
        return AdPlainCopy(szSrc, szDst);

    // The block closes this descriptor before a converter opens the source again by path.
    AdHeader header;
    {
        ylib::UniqueFd src = AdOpenSource(szSrc);
        if (!src.Valid()) {
            if (errno == ENOENT)
                return 0;
            YLOG_ERR("failed to open %s, reason=%s.\n", szSrc, std::strerror(errno));
            return -2;
        }
        struct stat st {};
        if (fstat(src.Get(), &st) == 0 && st.st_size == 0)
            return 0;
        if (!AdReadHeader(src.Get(), header)) {
            // Saved first, because logging may change errno.
            const int error = errno;
            YLOG_ERR("failed to read %s, reason=%s.\n", szSrc, std::strerror(error));
            return AdReadFailure(error);
        }
    }
    if (header.version == kAdVersion1)
        return EACopyAdoubleV1(szSrc, szDst, mode);
    if (header.version == kAdVersion2)
        return EACopyAdoubleV2(szSrc, szDst, mode);
    return -1;
}
