/*
 * Parses one passwd line of seven fields into a ZELKUSERPWD, with the strings placed by
 * FillUnpackBlock and the ids set afterwards.
 */
#include <cstddef>
#include <string>

#include "accounts/internal/unpack_block.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBUnpack(const char *szLine, PZELKUSERPWD *ppPwd, size_t *pcbPwd)
{
    namespace zu = zelk::user;
    // A block passed in must come with its size, while a null block may have any size value.
    if (szLine == nullptr || ppPwd == nullptr || pcbPwd == nullptr ||
        (*ppPwd != nullptr && *pcbPwd == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto f = zu::SplitColon(szLine);
    if (f.size() != 7) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (f[0].empty()) {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        return -1;
    }
    // Ids are parsed before the block is filled, so a bad number leaves the caller's block and
    // pointer as they were.
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (!zu::ParseId(std::string(f[2]).c_str(), &uid) ||
        !zu::ParseId(std::string(f[3]).c_str(), &gid)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    void *block = *ppPwd;
    // Fields 2 and 3 are left out because they are the ids: in
    // "bob:x:1026:100:Bob:/home/bob:/bin/csh" the strings are bob, x, Bob, /home/bob and /bin/csh.
    if (zu::FillUnpackBlock(&block, pcbPwd, sizeof(ZELKUSERPWD), {f[0], f[1], f[4], f[5], f[6]},
                            {offsetof(ZELKUSERPWD, szName), offsetof(ZELKUSERPWD, szPasswd),
                             offsetof(ZELKUSERPWD, szFullName), offsetof(ZELKUSERPWD, szHomeDir),
                             offsetof(ZELKUSERPWD, szShell)}) != 0) {
        *ppPwd = nullptr;
        return -1;
    }
    *ppPwd = static_cast<PZELKUSERPWD>(block);
    (*ppPwd)->uid = uid;
    (*ppPwd)->gid = gid;
    return 0;
}
