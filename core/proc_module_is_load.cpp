#include "ylib_proc.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"

extern "C" int YLIBCProcModuleIsLoad(const char *szModule)
{
    // A module name is one path component; anything else would look
    // elsewhere than the module table.
    if (!szModule || !*szModule || strchr(szModule, '/') || !strcmp(szModule, ".") ||
        !strcmp(szModule, "..") || strlen(szModule) >= 4096 - sizeof "/sys/module/") {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path = std::string("/sys/module/") + szModule;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return 0;
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    if (S_ISDIR(st.st_mode))
        return 1;
    YLIB_SET_ERR(YLIB_ERR_NOT_DIR_ENTRY);
    return -1;
}
