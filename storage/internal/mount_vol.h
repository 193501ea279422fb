// What the mounted-volume operations share: the owner of a node chain, a
// fresh node, the MiB sizes of external records, and whether a USB disk
// may be written while hot-plug scripts work on it.
#pragma once

#include <memory>
#include <vector>

#include "ylib_fs.h"
#include "ylib_volume.h"
#include "zelk_external_disk.h"
#include "zelk_mount_vol.h"

namespace ylib::vol {

struct VolListFree {
    void operator()(ZELKVOLINFOLIST *p) const { ZELKMountVolInfoFree(p); }
};
// Owns a whole chain, head first.
using VolListPtr = std::unique_ptr<ZELKVOLINFOLIST, VolListFree>;

// A zero-filled node, or NULL (errno set).
ZELKVOLINFOLIST *NewVolNode();

// The node goes in front of the chain the owner holds.
void PushFront(VolListPtr &list, ZELKVOLINFOLIST *node);

// Sizes of an external record kept in MiB: total, and total less used.
void SetSizesFromMiB(ZELKVOLINFOLIST *node, unsigned long long totalMB,
                     unsigned long long usedMB);

// 1 unless the hot-plug scripts mark the disk as failed, being checked,
// formatted or set up (ZELK_USB_DISK_APPLYING_FILE), or its state cannot be
// read; a missing file or key is 1.
int UsbDiskIsUsable(const char *szDisk);

struct VolFsInfoFree {
    void operator()(FS_INFO *p) const { FSInfoFree(p); }
};
using FsInfoPtr = std::unique_ptr<FS_INFO, VolFsInfoFree>;

// The file system mounted at the point: 1 and the record, 0 not mounted,
// -1 when the query failed (logged "Failed to FSInfoGet").
int MountedFsGet(const char *szMountPath, FsInfoPtr &fs);

// The file systems mounted at several points in one reading of the mount
// table (a list of volumes would otherwise read it once per volume): one
// slot per point, empty when nothing is mounted there. false when the query
// failed.
bool MountedFsGetAll(const std::vector<const char *> &points, std::vector<FsInfoPtr> &fs);

// The node of an external volume at its mount point, numbered and typed by
// the path, its sizes from the record's MiB; NULL when the node cannot be
// made or the path is no volume path (both logged).
ZELKVOLINFOLIST *NewExternalNode(const char *szMountPath, unsigned long long totalMB,
                                 unsigned long long usedMB);

// VolInfoListAddParts: a node in front of the list for each partition
// entry of the disk that is mounted; with pFirstOnly only the first.
// Writable unless the entry is corrupt or crashed, its file system is
// read-only or the disk is not usable. A failure stops the walk and keeps
// what was added.
void VolInfoListAddParts(const int *pFirstOnly, VolListPtr &list,
                         const EXT_DISK_PARTS_INFO &parts, const char *szDisk);

} // namespace ylib::vol
