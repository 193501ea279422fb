#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "services/internal/bkp_work.h"
#include "ylib_error.h"

namespace {

int BkpPrepareFolder(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        BKP_LOG("[%s] is not directory", path.c_str());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    if (errno != ENOENT) {
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && BkpPrepareFolder(path.substr(0, slash)) != 0) {
        BKP_LOG("mkdir [%s] fail", path.c_str());
        return -1;
    }
    // Made by someone else meanwhile: only a folder will do.
    if (mkdir(path.c_str(), 0777) != 0 &&
        !(errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        BKP_LOG("mkdir [%s] fail", path.c_str());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return -1;
    }
    return 0;
}

}  // namespace

// A folder that cannot be made fails with YLIB_ERR_MKDIR: a caller tells a
// full or failing disk apart from a path it gave wrong.
int ZELKBkpPrepareDir(const char *szPath)
{
    if (szPath == nullptr || *szPath == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string path(szPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return BkpPrepareFolder(path);
}
