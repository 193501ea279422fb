#include "zelk_pool_meta.h"

#include <cstdint>

#include "core/internal/byte_order.h"
#include "core/internal/log.h"
#include "storage/internal/pool_meta.h"

namespace {

// One big-endian word of the header, byte by byte whatever the host order.
bool PoolMetaReadWord(int fd, off_t offset, std::uint32_t *word)
{
    unsigned char b[4];
    if (!ylib::poolmeta::ReadAt(fd, offset, b, sizeof b))
        return false;
    *word = ylib::byte_order::GetBe32(b);
    return true;
}

} // namespace

extern "C" int ReadHeader(int fd, POOL_META_HEADER *pHeader)
{
    if (fd < 0 || pHeader == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!ylib::poolmeta::ReadAt(fd, 0, pHeader->szMagic, sizeof pHeader->szMagic)) {
        YLOG_ERR("failed to read magic");
        return -1;
    }
    // Logged and compared as a text: it ends inside its field.
    pHeader->szMagic[sizeof pHeader->szMagic - 1] = '\0';
    if (!PoolMetaReadWord(fd, 64, &pHeader->version)) {
        YLOG_ERR("failed to read version");
        return -1;
    }
    if (!PoolMetaReadWord(fd, 68, &pHeader->count)) {
        YLOG_ERR("failed to read counts");
        return -1;
    }
    return 0;
}
