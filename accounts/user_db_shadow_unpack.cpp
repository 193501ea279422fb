/*
 * Parses one shadow line into a ZELKUSERSHADOW whose strings are placed by FillUnpackBlock. The
 * line is checked before the caller's block is touched.
 */
#include <cstddef>
#include <cstdlib>
#include <string>

#include "accounts/internal/unpack_block.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBShadowUnpack(const char *szLine, PZELKUSERSHADOW *ppShadow,
                                      size_t *pcbShadow)
{
    namespace zu = zelk::user;
    // A block passed in must come with its size; a null block may have any size value.
    if (szLine == nullptr || ppShadow == nullptr || pcbShadow == nullptr ||
        (*ppShadow != nullptr && *pcbShadow == 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto f = zu::SplitColon(szLine);
    if (f.size() != 9) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    if (f[0].empty()) {
        YLIB_SET_ERR(ZELK_ERR_BAD_NAME);
        return -1;
    }
    void *block = *ppShadow;
    // The offsets pair up with the strings in order: f[0] goes to szName and f[1] to szPasswd.
    if (zu::FillUnpackBlock(&block, pcbShadow, sizeof(ZELKUSERSHADOW), {f[0], f[1]},
                            {offsetof(ZELKUSERSHADOW, szName),
                             offsetof(ZELKUSERSHADOW, szPasswd)}) != 0) {
        *ppShadow = nullptr;
        return -1;
    }
    auto *sh = static_cast<PZELKUSERSHADOW>(block);
    // An empty field becomes -1, which keeps "not set" apart from a real 0.
    // "bob:x:19675:0:99999:7:::" gives min 0, warn 7 and both inactive and expire -1.
    auto number = [&](size_t i) {
        return f[i].empty() ? -1 : std::atoi(std::string(f[i]).c_str());
    };
    sh->lastChange = number(2);
    sh->min = number(3);
    sh->max = number(4);
    sh->warn = number(5);
    sh->inactive = number(6);
    sh->expire = number(7);
    // Unlike the numbers above, an empty flag reads as 0.
    sh->flag = std::atoi(std::string(f[8]).c_str());
    *ppShadow = sh;
    return 0;
}
