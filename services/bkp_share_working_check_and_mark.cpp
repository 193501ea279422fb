/*
 * Marks shares as in use, but only if no live process holds the conflicting mark on one of them.
 * The working list has a section for each share, with process ids as keys and marks as values.
 * Within one session all shares are checked first, then the marks are written and committed. The
 * result is 0 when marked, 1 on a conflict and -1 on failure.
 */
#include <cerrno>
#include <cstring>

#include "core/internal/owned_containers.h"
#include "services/internal/bkp_work.h"
#include "ylib_file.h"

namespace {

// 1 when a live process holds the conflicting mark on the share, 0 when
// none does, -1.
int BkpLiveConflict(const char *file, const char *share, const char *conflict)
{
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    if (!hash) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    const int n = ylib::WithBlockAddress(
        hash, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(file, share, pp); });
    if (n < 0) {
        BKP_LOG("YLIBCFileGetSection() failed. [%s]", share);
        return -1;
    }
    // No entries for the share means that nobody has marked it.
    if (n == 0)
        return 0;
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!keys) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    // The section had entries, so finding no keys is a failure here, not an unmarked share.
    if (ylib::WithBlockAddress(keys, [&](YLIBSZLIST **pp) {
            return YLIBCSzHashEnumKey(hash.get(), pp);
        }) <= 0) {
        BKP_LOG("YLIBCSzHashEnumKey() failed.");
        return -1;
    }
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = YLIBCSzListGet(keys.get(), i);
        const char *value = YLIBCSzHashGetValue(hash.get(), key);
        // Both tests must hold: a mark left behind by a dead process does not block the share.
        if (value != nullptr && std::strcmp(value, conflict) == 0 &&
            ylib::backup::MarkOwnerAlive(key))
            return 1;
    }
    return 0;
}

}  // namespace

int ZELKBkpShareWorkingCheckAndMark(YLIBSZLIST *pShares, const char *szMark,
                                    const char *szConflict)
{
    if (pShares == nullptr || szMark == nullptr || szConflict == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    ylib::backup::WorkingList list;
    switch (list.Open()) {
    case ylib::backup::WorkingList::Opened::Ok:
        break;
    case ylib::backup::WorkingList::Opened::OpenFailed:
        BKP_LOG("Open file failed. [%s]", std::strerror(errno));
        return -1;
    case ylib::backup::WorkingList::Opened::LockFailed:
        BKP_LOG("File lock failed. [%s]", std::strerror(errno));
        return -1;
    }
    // The check and the marks happen under this one lock, so a backup and
    // a restore cannot both mark the same share.
    int result = 0;
    // The first conflict or failure ends the loop, so no mark is written unless every share
    // passed.
    for (int i = 0; i < pShares->nItem && result == 0; ++i) {
        const char *share = YLIBCSzListGet(pShares, i);
        result = share == nullptr ? -1 : BkpLiveConflict(list.Path(), share, szConflict);
    }
    if (result == 0) {
        // The order matters: marks are written only once BeginChange succeeds, and committed only
        // when MarkShares gives 0.
        if (!list.BeginChange() ||
            ylib::backup::MarkShares(list.Path(), pShares, szMark) != 0 || !list.Commit())
            result = -1;
    }
    // Close runs after a conflict or failure too. If it fails, -1 replaces even a 1.
    if (!list.Close()) {
        BKP_LOG("File lock failed. [%s]", std::strerror(errno));
        result = -1;
    }
    return result;
}
