/*
 * Adds the names of a directory's entries to the caller's list, filtered by kind and by an
 * optional pattern. It does not descend into subdirectories, and names are pushed without the
 * directory part.
 */
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "core/internal/conf_line.h"
#include "core/internal/log.h"
#include "ylib_file.h"

namespace {

struct DirClose {
    void operator()(DIR *d) const { closedir(d); }
};

}  // namespace

extern "C" int YLIBCFileEnumDir(const char *szDir, const char *szPattern, YLIBSZLIST **ppslList,
                                int flags)
{
    if (szDir == nullptr || ppslList == nullptr || *ppslList == nullptr || flags < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::unique_ptr<DIR, DirClose> dir(opendir(szDir));
    if (!dir) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    bool wantDirs = flags & YLIB_FILE_ENUM_DIR;
    bool wantFiles = flags & YLIB_FILE_ENUM_REG;
    // Naming neither kind asks for both.
    if (!wantDirs && !wantFiles)
        wantDirs = wantFiles = true;
    char path[4096];
    while (const dirent *ent = readdir(dir.get())) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0)
            continue;
        const int n = std::snprintf(path, sizeof path, "%s/%s", szDir, ent->d_name);
        struct stat st;
        // stat follows links, so a link counts as its target. An entry that cannot be examined,
        // such as a dangling link, or whose path does not fit, is skipped without failing the
        // call.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof path || stat(path, &st) != 0)
            continue;
        const bool kind = (S_ISDIR(st.st_mode) && wantDirs) || (S_ISREG(st.st_mode) && wantFiles);
        if (!kind)
            continue;
        if (szPattern != nullptr && !ylib::conf::LineMatches(ent->d_name, szPattern, flags))
            continue;
        // Names pushed before a failure stay in the list.
        if (YLIBCSzListPush(ppslList, ent->d_name) < 0)
            return -1;
    }
    // The list's total, including items it held before the call.
    return (*ppslList)->nItem;
}
