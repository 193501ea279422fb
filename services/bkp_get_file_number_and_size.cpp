#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/internal/fd.h"
#include "core/internal/tree_walk.h"
#include "services/internal/bkp_work.h"

namespace {

// The regular files of the folder open at fd; false when it cannot be read.
bool CountFiles(int fd, const std::string &shown, unsigned long long &count,
                unsigned long long &bytes)
{
    std::vector<std::string> names;
    if (!ylib::tree::EntryNames(fd, names)) {
        BKP_LOG("Open dir failed. [%s]", shown.c_str());
        return false;
    }
    for (const std::string &name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            BKP_LOG("stat failed, %s/%s .", shown.c_str(), name.c_str());
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            count += 1;
            bytes += static_cast<unsigned long long>(st.st_size);
        }
    }
    return true;
}

}  // namespace

// The folder's tree is walked by descriptor, so a sub-folder swapped for a
// link while the count runs is never followed out of it, and links are
// never counted. Like every walk of the core's, it does not go into what is
// mounted below the folder.
int ZELKBkpGetFileNumberAndSize(const char *szFolder, unsigned long long *pullCount,
                                unsigned long long *pullBytes, ZELKBKPCOUNTCANCEL pfnCancel)
{
    if (szFolder == nullptr || pullCount == nullptr || pullBytes == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    const auto cancelled = [&](const char *folder) {
        return pfnCancel != nullptr &&
               pfnCancel(folder, pullCount, pullBytes, reinterpret_cast<void *>(pfnCancel)) != 0;
    };
    if (cancelled(szFolder))
        return -1;
    // The folder named may itself be reached through a link.
    const ylib::UniqueFd root(open(szFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid() || !CountFiles(root.Get(), szFolder, *pullCount, *pullBytes)) {
        if (!root.Valid())
            BKP_LOG("Open dir failed. [%s]", szFolder);
        return -1;
    }
    bool failed = false, stopped = false;
    const bool walked = ylib::tree::ForEachFolderAt(
        root.Get(), szFolder, [&](const ylib::tree::Folder &folder) {
            if (stopped || failed)
                return false;
            if (cancelled(folder.path.c_str())) {
                stopped = true;
                return false;
            }
            if (!CountFiles(folder.fd, folder.path, *pullCount, *pullBytes))
                failed = true;
            return !failed;
        });
    if (stopped)
        return -1;
    if (!walked || failed) {
        BKP_LOG("ZELKBkpGetFileNumberAndSize() failed, %s.", szFolder);
        return -1;
    }
    return 0;
}
