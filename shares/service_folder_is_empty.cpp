/*
 * Tells whether a directory is empty by reading it up to the first name other than "." and "..".
 * The answer 0 covers both a folder with content and one that could not be opened.
 */
#include "zelk_service.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>

#include "core/internal/log.h"

namespace {

struct DirClose {
    void operator()(DIR *d) const { closedir(d); }
};

}  // namespace

int ZELKServiceFolderIsEmpty(const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    std::unique_ptr<DIR, DirClose> dir(opendir(szPath));
    if (!dir) {
        // errno is read straight after opendir, before another call can change it.
        YLIB_SET_ERR(errno == ENOENT || errno == ENOTDIR ? YLIB_ERR_PATH_NOT_DIR
                                                         : YLIB_ERR_GENERIC);
        return 0;
    }
    while (const dirent *entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            return 0;
    }
    return 1;
}
