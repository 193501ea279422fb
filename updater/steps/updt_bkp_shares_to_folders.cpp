#include <vector>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_backup.h"

namespace {
struct BkpSectionWork {
    PYLIBSZHASH hash = YLIBCSzHashAlloc(1024);
    PYLIBSZLIST list = YLIBCSzListAlloc(1024);
    ~BkpSectionWork()
    {
        YLIBCSzHashFree(hash);
        YLIBCSzListFree(list);
    }
    BkpSectionWork() = default;
    BkpSectionWork(const BkpSectionWork &) = delete;
    BkpSectionWork &operator=(const BkpSectionWork &) = delete;
};
}  // namespace

extern "C" int UPDTBkpSharesToFolders(const char *szFile)
{
    if (szFile == nullptr || !YLIBCFileExist(szFile)) return 0;
    BkpSectionWork w;
    if (w.hash == nullptr || w.list == nullptr) {
        STEP_LOG("Out of memory");
        return -1;
    }
    if (YLIBCFileEnumSection(szFile, &w.list) <= 0) return 0;
    for (int i = 0; i < w.list->nItem; ++i) {
        const char *section = YLIBCSzListGet(w.list, i);
        YLIBCSzHashClear(w.hash);
        if (YLIBCFileGetSection(szFile, section, &w.hash) < 0) return -1;
        const char *shares = YLIBCSzHashGetValue(w.hash, "bkp_shares");
        // A section converted before is left as it is. An empty folder list
        // beside the shares is no conversion: the task-set writers of the
        // earlier rows store "bkp_folders" empty when they rewrite an old
        // section, and keeping it would drop every folder of the task.
        const char *folders = YLIBCSzHashGetValue(w.hash, "bkp_folders");
        const bool hasFolders = folders != nullptr && (*folders != '\0' || shares == nullptr);
        if (hasFolders && shares == nullptr) continue;
        if (!hasFolders) {
            std::vector<char> folders(4095, '\0');
            if (shares == nullptr ||
                UPDTShareListToPathList(shares, folders.data(), static_cast<int>(folders.size())) !=
                    0 ||
                YLIBCSzHashSetValue(&w.hash, "bkp_folders", folders.data()) < 0) {
                STEP_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
                return -1;
            }
        }
        YLIBCSzHashRemoveKey(w.hash, "bkp_shares");
        if (YLIBCFileSetSection(szFile, section, nullptr, w.hash, ZELK_BKP_LINE_FORMAT) < 0)
            return -1;
    }
    return 0;
}
