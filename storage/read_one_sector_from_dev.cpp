/*
 * Reads one sector of a device into the caller's buffer. For sector 0 the current read cache is
 * asked first, and a hit returns without opening the device; a miss is read from the device and
 * then stored for the next caller. Other sectors go to the device each time. A failed call returns
 * -1 and stores nothing in the cache.
 */
#include "zelk_disk.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

extern "C" int ZELKReadOneSectorFromDev(const char *szDev, unsigned long long ullSector,
                                        unsigned char *pBuf)
{
    if (!szDev || !pBuf) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string dev = ylib::disk::DevicePathOf(szDev);
    if (dev.size() > 127) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Only sector 0 is kept, because the map is keyed by device path alone and has no place for a
    // sector number. A null pointer turns off both the lookup here and the store at the end.
    ylib::disk::DiskReadCache *cache =
        ullSector == 0 ? ylib::disk::DiskReadCache::Current() : nullptr;
    if (cache != nullptr) {
        const auto known = cache->firstSectors.find(dev);
        if (known != cache->firstSectors.end()) {
            std::memcpy(pBuf, known->second.data(), ZELK_DISK_SECTOR_SIZE);
            return 0;
        }
    }
    // In a listing the descriptor is the one its other questions use: read
    // at the sector's own offset.
    ylib::UniqueFd own;
    const int fd = ylib::disk::HeldDevice(dev.c_str(), own);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d): failed to open device [%s] (errno = %d)",
               "ZELKReadOneSectorFromDev", __LINE__, dev.c_str(), errno);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // The offset is 64 bits wide: sectors past 4 GiB are reachable.
    const bool representable =
        ullSector <= static_cast<unsigned long long>(INT64_MAX) / ZELK_DISK_SECTOR_SIZE;
    // Dividing the limit, rather than multiplying the sector, keeps the test itself from
    // overflowing. A sector that passes gives a product that still fits a signed 64-bit offset.
    if (!representable) {
        errno = EINVAL;
        syslog(LOG_ERR, "%s(%d): failed to seek device [%s] (errno = %d)",
               "ZELKReadOneSectorFromDev", __LINE__, dev.c_str(), errno);
        return -1;
    }
    ssize_t got;
    // A signal can interrupt the read before any byte arrives; the same offset is then simply
    // asked for again.
    do {
        got = ::pread(fd, pBuf, ZELK_DISK_SECTOR_SIZE,
                      static_cast<off_t>(ullSector * ZELK_DISK_SECTOR_SIZE));
    } while (got < 0 && errno == EINTR);
    // A short read, as at the end of a device, is a failure too. It sets no errno, so the log then
    // shows 0 instead of a stale value.
    if (got != ZELK_DISK_SECTOR_SIZE) {
        syslog(LOG_ERR, "%s(%d): failed to read device [%s] (errno = %d)",
               "ZELKReadOneSectorFromDev", __LINE__, dev.c_str(), got < 0 ? errno : 0);
        YLIB_SET_ERR(YLIB_ERR_IO);
        return -1;
    }
    if (cache != nullptr) {
        try {
            // The subscript makes the entry on first use. If that runs out of memory the caller
            // still gets the sector, which is already in pBuf.
            ylib::disk::DiskReadCache::Sector &kept = cache->firstSectors[dev];
            std::memcpy(kept.data(), pBuf, ZELK_DISK_SECTOR_SIZE);
        } catch (const std::bad_alloc &) {
            // Not kept: the next read goes to the device again.
        }
    }
    return 0;
}
