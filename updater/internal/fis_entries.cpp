/*
 * Reads, rewrites and verifies entries of the FIS directory on its flash device. ReadLiveDirectory
 * takes a fresh copy on each call, and Find searches that copy. RewriteFisEntry only sends the
 * request, so a caller that must know the result follows it with DirectoryHolds, which reads the
 * device again and compares.
 */
#include "updater/internal/fis_entries.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace updt {

// The pointer returned points into the entries array, so it is valid only as long as this
// LiveDirectory keeps it.
const FISENTRY *LiveDirectory::Find(const char *szName) const
{
    const int idx = count > 0 ? GetIdxByName(szName, entries.get(), count) : -1;
    return idx < 0 ? nullptr : &entries[idx];
}

LiveDirectory ReadLiveDirectory()
{
    LiveDirectory live;
    int cbSize = 0;
    // This call passes no buffer and serves to learn the size. Returning early leaves read false,
    // which callers can tell from a directory that was read but has no entries.
    if (ZELKMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbSize) < 0 || cbSize < 0)
        return live;
    // One slot more than the size calls for: room for 10 entries gives 11 slots, and a size of 0
    // still gives one.
    const size_t slots = static_cast<size_t>(cbSize) / sizeof(FISENTRY) + 1;
    live.entries.reset(new (std::nothrow) FISENTRY[slots]);
    if (!live.entries)
        return live;
    std::memset(live.entries.get(), 0, slots * sizeof(FISENTRY));
    const int n = ZELKMTDGetPartitionInfo(gszDevMtdPartition, live.entries.get(),
                                          static_cast<int>(slots * sizeof(FISENTRY)), &cbSize);
    live.read = n >= 0;
    live.count = n > 0 ? n : 0;
    return live;
}

bool RewriteFisEntry(const char *szOp, const FISENTRY &named, uint32_t start, uint32_t size,
                     uint32_t datalen)
{
    FISENTRYMOD mod;
    std::memset(&mod, 0, sizeof mod);
    // The copy stops one byte short of the field, so the zero fill above always leaves a
    // terminator.
    std::memcpy(mod.name, named.name,
                std::min(static_cast<size_t>(FisEntryNameLength(named)), sizeof mod.name - 1));
    mod.flash_base = start;
    mod.size = size;
    mod.data_length = datalen;
    if (ZELKMTDModifyFISEntry(gszDevMtdPartition, &mod) != 0) {
        syslog(LOG_ERR, "%s: ZELKMTDModifyFISEntry() fail", szOp);
        return false;
    }
    return true;
}

bool DirectoryHolds(const char *szOp, const std::vector<EntryWant> &want)
{
    if (want.empty())
        return true;
    const LiveDirectory live = ReadLiveDirectory();
    if (!live.read) {
        syslog(LOG_ERR, "%s: the FIS directory on %s cannot be read back", szOp, gszDevMtdPartition);
        return false;
    }
    // A mismatch does not end the loop, so one run logs every entry that differs.
    bool holds = true;
    for (const EntryWant &w : want) {
        const FISENTRY *now = live.Find(w.name.c_str());
        if (now == nullptr) {
            syslog(LOG_ERR, "%s: the FIS directory on %s has no entry [%s]", szOp,
                   gszDevMtdPartition, w.name.c_str());
            holds = false;
        } else if (now->flash_base != w.start || now->size != w.size ||
                   now->data_length != w.datalen) {
            syslog(LOG_ERR,
                   "%s: the FIS entry [%s] reads back flash address 0x%08X length 0x%08X data "
                   "length 0x%08X, not 0x%08X 0x%08X 0x%08X",
                   szOp, w.name.c_str(), now->flash_base, now->size, now->data_length, w.start,
                   w.size, w.datalen);
            holds = false;
        }
    }
    return holds;
}

} // namespace updt
