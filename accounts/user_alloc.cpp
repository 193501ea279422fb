#include <cstdlib>
#include <cstring>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_string.h"
#include "zelk_user.h"

namespace {

bool points_into(const ZELKUSER *pUser, const char *p)
{
    if (pUser == nullptr || p == nullptr)
        return false;
    const char *start = reinterpret_cast<const char *>(pUser);
    return p >= start && p <= start + pUser->capacity;
}

}  // namespace

extern "C" int ZELKUserAlloc(PZELKUSER *ppUser, const char *szName, const char *szPasswd,
                             uint32_t uid, uint32_t gid, const char *szFullName,
                             const char *szHomeDir, const char *szShell, int32_t expire,
                             int32_t blCannotChgPasswd, const char *szMail)
{
    if (ppUser == nullptr || szName == nullptr || *szName == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *strings[6] = {szName, szPasswd, szFullName, szHomeDir, szShell, szMail};
    // A refill rewrites the string area, so nothing may come from it.
    for (const char *s : strings) {
        if (points_into(*ppUser, s)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
    }
    size_t need = sizeof(ZELKUSER);
    for (const char *s : strings)
        if (s != nullptr)
            need += std::strlen(s) + 1;

    void *block = *ppUser;
    size_t cbAlloc = block == nullptr ? 0 : static_cast<size_t>((*ppUser)->capacity);
    // The record keeps its size in an int32_t: a bigger one is refused
    // before anything is allocated (a block's size never exceeds what it
    // was asked for, so no allocation can end past that either).
    if (need > INT32_MAX) {
        if (block != nullptr) {
            explicit_bzero(block, cbAlloc);
            std::free(block);
        }
        *ppUser = nullptr;
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (cbAlloc < need) {
        // The record is written afresh: wiped first, so the block a move
        // leaves behind holds no password.
        if (block != nullptr)
            explicit_bzero(block, cbAlloc);
        if (YLIBCCheckAndRealloc(&block, &cbAlloc, need) != 0) {
            YLOG_ERR("YLIBCCheckAndRealloc failed. zelkerr=0x%04X", YLIBCErrorGetCode());
            *ppUser = nullptr;
            return -1;
        }
    }
    auto *user = static_cast<ZELKUSER *>(block);
    std::memset(user, 0, cbAlloc);
    char *cursor = reinterpret_cast<char *>(user) + sizeof(ZELKUSER);
    char *slots[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (strings[i] == nullptr)
            continue;
        const size_t len = std::strlen(strings[i]);
        std::memcpy(cursor, strings[i], len + 1);
        slots[i] = cursor;
        cursor += len + 1;
    }
    // Strings not given read as the last stored string's terminating zero.
    char *last = cursor - 1;
    for (char *&slot : slots)
        if (slot == nullptr)
            slot = last;
    user->szName = slots[0];
    user->szPasswd = slots[1];
    user->szFullName = slots[2];
    user->szHomeDir = slots[3];
    user->szShell = slots[4];
    user->szMail = slots[5];
    user->uid = uid;
    user->gid = gid;
    user->expire = expire;
    user->blCannotChgPasswd = blCannotChgPasswd;
    user->type = zelk::user::AccountNameType(szName);
    user->privilege = 0;
    user->capacity = static_cast<int32_t>(cbAlloc);
    *ppUser = user;
    return 0;
}
