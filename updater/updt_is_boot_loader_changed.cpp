#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/temp_file.h"
#include "updt_patchinfo.h"
#include "updater/internal/boot_loader.h"
#include "ylib_proc.h"

namespace {

// Pads the copy with erased-flash bytes up to the partition's length.
bool PadWithErasedBytes(const char *szPath, uint64_t count)
{
    ylib::UniqueFd fd(::open(szPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
        return false;
    std::vector<unsigned char> block(65536, 0xFF);
    while (count > 0) {
        const size_t n = count < block.size() ? static_cast<size_t>(count) : block.size();
        if (!ylib::WriteFull(fd.Get(), block.data(), n))
            return false;
        count -= n;
    }
    return true;
}

bool ParseLength(const char *sz, uint64_t *pValue)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(sz, &end, 10);
    if (errno != 0 || end == sz || *end != '\0')
        return false;
    *pValue = v;
    return true;
}

} // namespace

namespace updt {

BootLoaderAnswer CompareBootLoader(const PATCHINFO *pRow, int nMtd)
{
    BootLoaderAnswer unknown; // changed 0, not the same
    if (pRow == nullptr || pRow->file == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", "UPDTIsBootLoaderChanged", __LINE__);
        return unknown;
    }
    char szDevice[32];
    std::snprintf(szDevice, sizeof(szDevice), "%s%d", "/dev/mtd", nMtd);
    char devCksum[UPDT_CKSUM_TEXT_SIZE];
    char devLength[UPDT_CKSUM_TEXT_SIZE];
    if (UPDTGetCksum(szDevice, devCksum, devLength) != 0)
        return {-1, false};

    // The temporary copy, removed on every way out; its name carries the
    // run's pid, so the next run removes what a killed one left.
    ylib::shared::RemoveDeadTemporaries("/tmp", "imgbuff", ylib::IsTempRandomPart);
    BootLoaderAnswer shortCopy = unknown;
    shortCopy.copyShort = true;
    ylib::ScopedTempFile copy;
    if (!copy.Make("/tmp/imgbuff." + std::to_string(getpid()) + ".").Valid()) {
        YLOG_ERR("fail to make a temp file for Image (%s), errno = %d", pRow->file, errno);
        return shortCopy;
    }
    // The copy tool runs from "/", so it gets the image's absolute path.
    std::error_code ec;
    std::string image = std::filesystem::absolute(pRow->file, ec).string();
    if (ec)
        return unknown;
    int status = YLIBCProcExec("/bin/cp", image.c_str(), copy.CStr(), nullptr);
    if (status != 0) {
        YLOG_ERR("fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", pRow->file, status);
        return {status, false};
    }
    // The partition holds the image followed by erased flash: compare like
    // with like. A length that cannot be read is a doubt, which keeps the
    // boot loader.
    uint64_t deviceBytes = 0;
    if (!ParseLength(devLength, &deviceBytes))
        return unknown;
    uint64_t pad = deviceBytes > pRow->datalen ? deviceBytes - pRow->datalen : 0;
    if (!PadWithErasedBytes(copy.CStr(), pad)) {
        YLOG_ERR("fail to pad the copy of Image (%s) to the partition's length, errno = %d",
                 pRow->file, errno);
        return shortCopy;
    }
    char imgCksum[UPDT_CKSUM_TEXT_SIZE];
    char imgLength[UPDT_CKSUM_TEXT_SIZE];
    if (UPDTGetCksum(copy.CStr(), imgCksum, imgLength) != 0)
        return unknown;
    const bool same = std::strcmp(devCksum, imgCksum) == 0;
    return {same ? 0 : 1, same};
}

} // namespace updt

int UPDTIsBootLoaderChanged(const PATCHINFO *pRow, int nMtd)
{
    return updt::CompareBootLoader(pRow, nMtd).changed;
}
