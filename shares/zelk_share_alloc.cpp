/*
 * Copies a share description into one zeroed block that holds the header and, behind it, the
 * strings it points to. A first pass measures the strings and a second places them from the
 * block's end downwards, so both must count the same bytes. The string pointers lead into the
 * block and must not be freed on their own. The template's strings are copied, so the result does
 * not depend on them afterwards.
 */
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "zelk_share.h"

PZELKSHARE ZELKShareAlloc(const ZELKSHARE *pTemplate)
{
    // Only name and path are required; the comment and the three lists may be null.
    if (pTemplate == nullptr || pTemplate->szName == nullptr || pTemplate->szPath == nullptr ||
        pTemplate->fType < 0 || pTemplate->browseable < 0 || pTemplate->ftpDisable < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    if (!BlYLIBIsShareName(pTemplate->szName)) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_BAD_NAME);
        return nullptr;
    }
    if (pTemplate->szPath[0] != '/') {
        YLIB_SET_ERR(ZELK_ERR_SHARE_PATH_NOT_ABS);
        return nullptr;
    }

    // Field order is placement order: the name takes the highest bytes.
    const std::array<const char *, 6> source = {pTemplate->szName,     pTemplate->szComment,
                                                pTemplate->szPath,     pTemplate->szDenyList,
                                                pTemplate->szWriteList, pTemplate->szReadList};
    std::array<std::size_t, 6> length{};
    // The header, then each non-empty string with its NUL. Absent and empty
    // strings point at the block's last byte: the NUL of the name, which is
    // always present and placed highest.
    std::size_t size = sizeof(ZELKSHARE);
    for (std::size_t i = 0; i < source.size(); ++i) {
        length[i] = source[i] != nullptr ? std::strlen(source[i]) : 0;
        if (length[i] > 0)
            size += length[i] + 1;
        // The total is later stored in the int fields cbAlloc and cbLen, so it is kept within
        // INT_MAX.
        if (size > static_cast<std::size_t>(INT_MAX)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return nullptr;
        }
    }

    // The zero fill supplies the NUL behind each copied string and leaves header fields not set
    // below at zero.
    auto *block = static_cast<char *>(std::calloc(1, size));
    if (block == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    auto *share = reinterpret_cast<PZELKSHARE>(block);
    char *const last = block + size - 1;
    std::array<char *, 6> placed{};
    // With name "ab", no comment and path "/v", size is the header plus 6: the name starts at size
    // - 3, the path at size - 6, and the comment points at size - 1. After the last string, top
    // has come down to the end of the header.
    char *top = block + size;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (length[i] == 0) {
            placed[i] = last;
            continue;
        }
        top -= length[i] + 1;
        std::memcpy(top, source[i], length[i]); // its NUL is already there
        placed[i] = top;
    }
    share->szName = placed[0];
    share->szComment = placed[1];
    share->szPath = placed[2];
    share->szDenyList = placed[3];
    share->szWriteList = placed[4];
    share->szReadList = placed[5];
    share->fType = pTemplate->fType;
    share->browseable = pTemplate->browseable;
    share->ftpDisable = pTemplate->ftpDisable;
    share->flags = pTemplate->flags;
    share->cbAlloc = static_cast<int>(size);
    share->cbLen = static_cast<int>(size);
    share->lenEncKey = pTemplate->lenEncKey;
    return share;
}
