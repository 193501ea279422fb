#include <vector>

#include "core/internal/conf_sections.h"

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

// The folder list of one section from its pairs: 1 converted, 0 left as
// it is, -1 when its shares cannot be converted.
int ConvertSection(PYLIBSZHASH *pHash)
{
    const char *shares = YLIBCSzHashGetValue(*pHash, "bkp_shares");
    // A section converted before is left as it is. An empty folder list
    // beside the shares is no conversion: the task-set writers of the
    // earlier rows store "bkp_folders" empty when they rewrite an old
    // section, and keeping it would drop every folder of the task.
    const char *folders = YLIBCSzHashGetValue(*pHash, "bkp_folders");
    const bool hasFolders = folders != nullptr && (*folders != '\0' || shares == nullptr);
    if (hasFolders && shares == nullptr) return 0;
    if (!hasFolders) {
        std::vector<char> list(4095, '\0');
        if (shares == nullptr ||
            UPDTShareListToPathList(shares, list.data(), static_cast<int>(list.size())) != 0 ||
            YLIBCSzHashSetValue(pHash, "bkp_folders", list.data()) < 0)
            return -1;
    }
    YLIBCSzHashRemoveKey(*pHash, "bkp_shares");
    return 1;
}

// Section by section, each read and written on its own: for a file the
// one-pass reader does not take.
int ConvertEachSection(const char *szFile)
{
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
        const int converted = ConvertSection(&w.hash);
        if (converted < 0) {
            STEP_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
            return -1;
        }
        if (converted == 0) continue;
        if (YLIBCFileSetSection(szFile, section, nullptr, w.hash, ZELK_BKP_LINE_FORMAT) < 0)
            return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UPDTBkpSharesToFolders(const char *szFile)
{
    if (szFile == nullptr || !YLIBCFileExist(szFile)) return 0;
    // A thousand task sets were a thousand rewrites of the whole file: the
    // sections are read in one pass and written in one rewrite.
    std::vector<ylib::conf::SectionPairs> sections;
    if (ylib::conf::ReadAllSections(szFile, sections) != 0) return ConvertEachSection(szFile);
    std::vector<ylib::conf::SectionWrite> writes;
    int rc = 0;
    for (ylib::conf::SectionPairs &section : sections) {
        const int converted = ylib::WithBlockAddress(
            section.pairs, [](PYLIBSZHASH *pp) { return ConvertSection(pp); });
        if (converted < 0) {
            // What was converted before it is written all the same.
            STEP_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
            rc = -1;
            break;
        }
        if (converted == 1) writes.push_back({section.name, section.pairs.get()});
    }
    if (!writes.empty() && ylib::conf::WriteSections(szFile, writes, ZELK_BKP_LINE_FORMAT) < 0)
        return -1;
    return rc;
}
