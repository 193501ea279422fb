/*
 * Takes this process's marks off the given shares and clears those of dead processes from the same
 * sections. One WorkingList session covers all the shares: open, unmark each, commit if all
 * succeeded, then close in either case. Each section is read into a hash, thinned there, and
 * written back or removed.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/internal/owned_containers.h"
#include "services/internal/bkp_work.h"
#include "ylib_file.h"

namespace {

// Drops this process's line and the lines of processes that are gone from
// the share's section in the session's file; an emptied section goes.
// 0; -1 (logged).
int BkpUnmarkShare(ylib::backup::WorkingList &list, const char *share, const char *ownKey)
{
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    if (!hash) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    const int n = ylib::WithBlockAddress(
        hash, [&](YLIBSZHASH **pp) { return YLIBCFileGetSection(list.Path(), share, pp); });
    if (n < 0) {
        BKP_LOG("YLIBCFileGetSection() failed. [%s]", share);
        return -1;
    }
    // A share without entries is already unmarked, which is no error.
    if (n == 0)
        return 0;
    // Removed by name because this process is alive, so the sweep below would keep its line.
    YLIBCSzHashRemoveKey(hash.get(), ownKey);
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!keys) {
        BKP_LOG("Out of memory!!");
        return -1;
    }
    // Unlike in the conflict check, 0 keys is fine here: the removal above may have emptied the
    // hash.
    if (ylib::WithBlockAddress(keys, [&](YLIBSZLIST **pp) {
            return YLIBCSzHashEnumKey(hash.get(), pp);
        }) < 0) {
        BKP_LOG("YLIBCSzHashEnumKey() failed.");
        return -1;
    }
    // The loop walks the separate key list, so removals from the hash do not shift its index.
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = YLIBCSzListGet(keys.get(), i);
        if (!ylib::backup::MarkOwnerAlive(key))
            YLIBCSzHashRemoveKey(hash.get(), key);
    }
    // Must come before the first write. It runs once for each share that has entries, so it has to
    // bear repeated calls within one session.
    if (!list.BeginChange())
        return -1;
    // With own id 120, a dead 98 and a live 200, only 200 is left and the section is rewritten.
    // Without 200 the hash is empty and the section is removed.
    if (hash->nItem > 0) {
        if (YLIBCFileSetSection(list.Path(), share, share, hash.get(), nullptr) != 1) {
            BKP_LOG("Modify %s section failed.", share);
            return -1;
        }
    } else if (YLIBCFileRemoveSection(list.Path(), share) < 0) {
        BKP_LOG("Remove %s section failed.", share);
        return -1;
    }
    return 0;
}

}  // namespace

int ZELKBkpShareWorkingUnmark(YLIBSZLIST *pShares)
{
    if (pShares == nullptr) {
        BKP_LOG("Input bad parameter.");
        return -1;
    }
    ylib::backup::WorkingList list;
    switch (list.Open()) {
    case ylib::backup::WorkingList::Opened::Ok:
        break;
    case ylib::backup::WorkingList::Opened::OpenFailed:
        BKP_LOG("Open file %s failed.", ZELK_BKP_SHARE_WORKING_LIST);
        return -1;
    case ylib::backup::WorkingList::Opened::LockFailed:
        BKP_LOG("File lock failed. [%s]", std::strerror(errno));
        return -1;
    }
    char ownKey[16];
    // The decimal process id is the key to remove. Even the longest int takes 11 characters, so 16
    // bytes are enough.
    std::snprintf(ownKey, sizeof ownKey, "%d", static_cast<int>(getpid()));
    int result = 0;
    for (int i = 0; i < pShares->nItem && result == 0; ++i) {
        const char *share = YLIBCSzListGet(pShares, i);
        result = share == nullptr ? -1 : BkpUnmarkShare(list, share, ownKey);
    }
    // After a failure nothing is committed. When no share had entries, Commit runs without a
    // BeginChange before it.
    if (result == 0 && !list.Commit())
        result = -1;
    if (!list.Close()) {
        BKP_LOG("File lock failed. [%s]", std::strerror(errno));
        result = -1;
    }
    return result;
}
