/*
 * Writes one LUN record as a section of the LUN file, named by its lid, after checking that its
 * texts can be stored and that its root path is of a known kind.
 */
#include "core/internal/log.h"
#include "storage/internal/iscsi_conf.h"
#include "zelk_iscsi.h"

extern "C" int ZELKIscsiConfLUNAdd(const ISCSI_LUN *pLun)
{
    namespace iscsi = zelk::iscsi;
    if (pLun == nullptr || !iscsi::FieldWritable(pLun->szName, sizeof pLun->szName) ||
        !iscsi::FieldWritable(pLun->szRootPath, sizeof pLun->szRootPath) ||
        iscsi::LunKindOf(pLun->szRootPath) == 0) {
        return ZELK_ISCSI_REFUSE_ARGUMENTS();
    }
    iscsi::SectionPairs pairs;
    pairs.Number("lid", pLun->lid);
    pairs.Text("name", pLun->szName);
    pairs.Text("rootpath", pLun->szRootPath);
    pairs.Unsigned("bytes", pLun->ullBytes);
    pairs.YesNo("pre_alloc", pLun->preAlloc != 0);
    // Any non-zero value is stored as 1, so 5 in the struct becomes 1 in the file.
    pairs.Number("bkp_obj", pLun->bkpObj != 0 ? 1 : 0);
    pairs.YesNo("vaai_support", pLun->vaaiSupport != 0);
    return iscsi::PutSection(iscsi::kLunFile, iscsi::LunSection(pLun->lid), pairs);
}
