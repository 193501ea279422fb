/*
 * Writes the header held in memory back to an open store: the magic at offset 0, the version at 64
 * and the count at 68, where ReadHeader looks for them. These are three separate writes, so a
 * failure part-way leaves the earlier ones done.
 */
#include "zelk_pool_meta.h"

#include <cstdint>
#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

namespace {

bool PoolMetaWriteWord(int fd, off_t offset, std::uint32_t word)
{
    // Highest byte first whatever the host order, to match the big-endian read in ReadHeader: 258
    // is stored as 00 00 01 02.
    const unsigned char b[4] = {static_cast<unsigned char>(word >> 24),
                                static_cast<unsigned char>(word >> 16),
                                static_cast<unsigned char>(word >> 8),
                                static_cast<unsigned char>(word)};
    return ylib::poolmeta::WriteAt(fd, offset, b, sizeof b);
}

} // namespace

// The header lives at offset 0 only; it is written there whatever the
// device offset, so it can never land on a slot.
extern "C" int SpacePoolMetaHeaderSet(POOL_META *pMeta)
{
    if (!ylib::poolmeta::StoreUsable(pMeta))
        return -1;
    // The copy goes into a zeroed array, so the bytes after the text are written as zeros and the
    // last one always ends it.
    char magic[sizeof pMeta->header.szMagic] = {};
    std::memcpy(magic, pMeta->header.szMagic,
                strnlen(pMeta->header.szMagic, sizeof magic - 1));
    if (!ylib::poolmeta::WriteAt(pMeta->fd, 0, magic, sizeof magic)) {
        YLOG_ERR("failed to write magic (%s)", magic);
        return -1;
    }
    if (!PoolMetaWriteWord(pMeta->fd, 64, pMeta->header.version)) {
        YLOG_ERR("failed to write version (%u)", pMeta->header.version);
        return -1;
    }
    if (!PoolMetaWriteWord(pMeta->fd, 68, pMeta->header.count)) {
        YLOG_ERR("failed to write counts (%u)", pMeta->header.count);
        return -1;
    }
    return 0;
}
