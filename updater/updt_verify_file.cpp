/*
 * Checks that a flash device starts with the bytes of an image. The image is walked in chunks, and
 * for each one the callback reads as many bytes from the device and compares them; a failed read
 * or a mismatch makes it return false.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>

#include "core/internal/fd.h"
#include "updater/internal/flash_io.h"
#include "updt_flash.h"

extern "C" int UPDTVerifyFile(const char *szImage, const char *szDevice, int64_t llLength,
                              size_t cbChunk)
{
    if (szImage == nullptr || szDevice == nullptr || llLength <= 0 || cbChunk == 0)
        return -1;
    ylib::UniqueFd device(::open(szDevice, O_RDONLY | O_CLOEXEC));
    if (device.Get() <= 0) {
        UPDT_LOG_AT("open [%s] error: (%d) %s.", szDevice, errno, strerror(errno));
        return -1;
    }
    // One buffer serves every chunk, so no chunk may be longer than cbChunk. A failed allocation
    // gives a null pointer here, not an exception.
    std::unique_ptr<char[]> flash(new (std::nothrow) char[cbChunk]);
    if (!flash) {
        UPDT_LOG_AT("malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbChunk), ENOMEM,
                    strerror(ENOMEM));
        return -1;
    }
    // Only the first llLength bytes of the partition hold the image; the
    // erased rest is not compared.
    const char *const szOp = __func__;
    return updt::WalkImage(
        szOp, szImage, llLength, cbChunk, [&](const char *pData, size_t cb, int64_t llOffset) {
            // A read that merely ends early sets no errno; cleared first, it is not logged with an
            // older error.
            errno = 0;
            // Nothing seeks on the device: its position matches llOffset only while chunks come in
            // order and without gaps.
            if (updt::ReadFull(device.Get(), flash.get(), cb) != static_cast<ssize_t>(cb)) {
                UPDT_LOG_AS(szOp, "read file [%s] error: (%d) %s.", szDevice, errno,
                            strerror(errno));
                return false;
            }
            if (std::memcmp(pData, flash.get(), cb) != 0) {
                // The chunk's offset in decimal behind "0x", as the log has
                // always shown it.
                UPDT_LOG_AS(szOp, "compare file [%s] vs [%s] error at offset 0x%lld", szImage,
                            szDevice, static_cast<long long>(llOffset));
                return false;
            }
            return true;
        });
}
