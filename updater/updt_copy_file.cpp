/*
 * Writes an image to an existing device, piece by piece: updt::WalkImage goes through the image
 * and the lambda writes what it is handed. Erasing before and verifying after are left to the
 * caller, as TryRewrite in UPDTDoPatch does.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "core/internal/fd.h"
#include "updater/internal/flash_io.h"
#include "updt_flash.h"

extern "C" int UPDTCopyFile(const char *szImage, const char *szDevice, int64_t llLength,
                            size_t cbChunk)
{
    if (szImage == nullptr || szDevice == nullptr || llLength <= 0 || cbChunk == 0)
        return -1;
    ylib::UniqueFd device(::open(szDevice, O_WRONLY | O_CLOEXEC));
    if (device.Get() <= 0) {
        UPDT_LOG_AT("open [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
        return -1;
    }
    // Taken outside the lambda, where __func__ would name the lambda's own call operator in the
    // log.
    const char *const szOp = __func__;
    const int result = updt::WalkImage(
        szOp, szImage, llLength, cbChunk, [&](const char *pData, size_t cb, int64_t) {
            if (updt::WriteFull(device.Get(), pData, cb))
                return true;
            UPDT_LOG_AS(szOp, "write file [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
            return false;
        });
    if (result != 0)
        return -1;
    // Closed explicitly because close can still report a write error, which a destructor could not
    // return.
    if (!device.Close()) {
        UPDT_LOG_AS(szOp, "write file [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
        return -1;
    }
    return 0;
}
