#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "accounts/internal/user_db_files.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserDBRebuild(void)
{
    char base[64];
    std::snprintf(base, sizeof base, "%s.%d", ZELK_USERDB_TMP_BASE, static_cast<int>(getpid()));
    PZELKUSERDB tmp = nullptr;
    if (ZELKUserDBOpenFile(&tmp, base) < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = 0;
    {
        // The live names belong to root.
        const zelk::user::RootEuid asRoot;
        for (const auto &t : zelk::user::kTables) {
            const std::string from = std::string(base) + t.suffix;
            const std::string to = std::string(ZELK_USERDB_BASE) + t.suffix;
            if (rename(from.c_str(), to.c_str()) != 0) {
                const int err = errno;
                YLOG_ERR("rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), err);
                YLIB_SET_ERR(err == EACCES ? YLIB_ERR_PERMISSION : YLIB_ERR_RENAME);
                result = -1;
                break;
            }
        }
    }
    ZELKUserDBClose(tmp);
    // Tables that were not renamed are of no use to anybody.
    if (result != 0)
        zelk::user::RemoveTableFiles(base);
    return result;
}
