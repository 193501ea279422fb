#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "services/internal/bkp_work.h"

namespace {

struct BkpCountDirClose {
    void operator()(DIR *dir) const { closedir(dir); }
};

}  // namespace

int ZELKBkpGetFileNumberAndSize(const char *szFolder, unsigned long long *pullCount,
                                unsigned long long *pullBytes, ZELKBKPCOUNTCANCEL pfnCancel)
{
    if (szFolder == nullptr || pullCount == nullptr || pullBytes == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    if (pfnCancel != nullptr &&
        pfnCancel(szFolder, pullCount, pullBytes, reinterpret_cast<void *>(pfnCancel)) != 0)
        return -1;
    const std::unique_ptr<DIR, BkpCountDirClose> dir(opendir(szFolder));
    if (!dir) {
        BKP_LOG("Open dir failed. [%s]", szFolder);
        return -1;
    }
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const std::string path = std::string(szFolder) + "/" + name;
        struct stat st {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            BKP_LOG("stat failed, %s .", path.c_str());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (ZELKBkpGetFileNumberAndSize(path.c_str(), pullCount, pullBytes, pfnCancel) != 0) {
                BKP_LOG("ZELKBkpGetFileNumberAndSize() failed, %s.", path.c_str());
                return -1;
            }
        } else if (S_ISREG(st.st_mode)) {
            *pullCount += 1;
            *pullBytes += static_cast<unsigned long long>(st.st_size);
        }
    }
    return 0;
}
