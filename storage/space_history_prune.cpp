#include "zelk_space.h"

#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"

namespace {

constexpr char kHistoryPrefix[] = "space_history";
constexpr std::size_t kHistoryPrefixLength = sizeof kHistoryPrefix - 1;

struct HistoryListRelease {
    void operator()(YLIBSZLIST *list) const { YLIBCSzListFree(list); }
};
struct HistoryDirRelease {
    void operator()(DIR *dir) const { closedir(dir); }
};

constexpr char kCopySuffix[] = ".xml";

// The temporary files of history copies whose writer is gone. Each copy is
// named by the second it is written in, so a writer killed before its
// rename leaves a temporary under a name that no later writer makes again:
// the copy's own writer would never clear it.
void RemoveDeadCopyTemporaries(const char *szFolder)
{
    std::set<std::string> stems;
    std::unique_ptr<DIR, HistoryDirRelease> dir(opendir(szFolder));
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        const std::size_t suffix = name.find(kCopySuffix);
        if (name.compare(0, kHistoryPrefixLength, kHistoryPrefix) == 0 &&
            suffix != std::string::npos && suffix + sizeof kCopySuffix - 1 < name.size())
            stems.insert(name.substr(0, suffix + sizeof kCopySuffix - 1));
    }
    dir.reset();
    for (const std::string &stem : stems)
        ylib::shared::RemoveDeadTemporaries(szFolder, stem, ylib::IsTempRandomPart);
}

}  // namespace

extern "C" int SpaceHistoryPrune(const char *szFolder)
{
    if (szFolder == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    YLIBSZLIST *raw = YLIBCSzListAlloc(128);
    if (raw == nullptr) {
        YLOG_ERR("Failed to alloc list, errno=%X", static_cast<unsigned>(YLIBCErrorGetCode()));
        return -1;
    }
    std::unique_ptr<YLIBSZLIST, HistoryListRelease> names(raw);
    RemoveDeadCopyTemporaries(szFolder);
    std::unique_ptr<DIR, HistoryDirRelease> dir(opendir(szFolder));
    if (!dir) {
        YLOG_ERR("Failed to opendir '%s', errno=%m", szFolder);
        return -1;
    }
    const int dfd = dirfd(dir.get());
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // Unfinished copies of a writer that still runs count like the
        // others; a link is no copy, and pruning never reaches through one.
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            std::strlen(name) < kHistoryPrefixLength + 1 ||
            std::strncmp(name, kHistoryPrefix, kHistoryPrefixLength) != 0)
            continue;
        YLIBSZLIST *list = names.release();
        const int pushed = YLIBCSzListPush(&list, name);
        names.reset(list);
        if (pushed < 0) {
            YLOG_ERR("Failed to push '%s'", name);
            return -1;
        }
    }
    // The names carry their time stamps: byte order is age order.
    YLIBCSzListSort(names.get(), YLIB_SZLIST_SORT_CMP);
    for (int i = 0; i + ZELK_SPACE_HISTORY_KEEP < names->nItem; ++i) {
        const char *name = YLIBCSzListGet(names.get(), i);
        if (name != nullptr && unlinkat(dfd, name, 0) != 0)
            YLOG_ERR("Failed to unlink %s/%s, errno=%m", szFolder, name);
    }
    return 0;
}
