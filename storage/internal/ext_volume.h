// What the volume records of external disks share: the counting lines of
// the mount table, the sizes of a mounted file system, the share-map key of
// a mount and the texts shown for a file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zelk_external_disk.h"
#include "zelk_share.h"

namespace ylib::extvol {

struct MountLine {
    std::string device, point, type, options;
};

// A line of a disk: the line's place in the table and the partition it
// mounts (-1 the whole disk).
struct DiskMount {
    std::size_t line;
    int partNum;
};

// The lines, and for each name that a line's device is the disk or a
// partition of (as DeviceIsDiskOrPart tells: "/dev/sda12" is partition 12
// of sda, 2 of sda1 and the whole sda12), its lines in table order: a
// listing of many disks finds each disk's lines without walking the table
// once per disk.
struct MountLineTable {
    std::vector<MountLine> lines;
    std::unordered_map<std::string, std::vector<DiskMount>> byDisk;

    // The disk's lines in table order; empty when none.
    const std::vector<DiskMount> &OfDisk(std::string_view szName) const;
};

using MountLines = std::shared_ptr<const MountLineTable>;

// Every line of the mount table but "aufs" ones, in table order; nothing
// when the table cannot be opened (errno tells why). Inside a listing's
// DiskReadCache, made under a mount table snapshot, the lines and their
// index are made once for all its disks (each disk asks for them twice,
// and copying every line was a quarter of a large listing's work).
MountLines MountLinesRead();

// EXT_DISK_STATUS_CRASHED when the disk cannot be sized (when blSize asks
// for it) or its sector 0 cannot be read, else EXT_DISK_STATUS_NORMAL. The
// disk's own troubles leave the error state as it was.
int32_t DiskReadStatus(const char *szName, bool blSize);

// Clears the record, sets the disk's read status and reads the mount
// table: nothing (code 0x0900 set) when the table cannot be opened, the
// caller then logs it in its own words with errno.
MountLines VolInfoStart(const char *szName, EXT_DISK_VOL_INFO *pInfo);

// The first line whose device is the disk or one of its partitions; NULL.
const MountLine *FirstLineOfDisk(const MountLineTable &table, const char *szName);

// Mount point and shown type of the line, then "corrupt" and the sizes:
// a file system that cannot be measured is crashed.
void VolInfoFromLine(const MountLine &line, EXT_DISK_VOL_INFO *pInfo);

// The mount type as shown: "fuseblk" is the NTFS driver.
std::string_view ShownFsType(std::string_view type);

bool OptionsSayCorrupt(std::string_view options);

// Total and used MiB of the mounted file system, each rounded up; false
// when its statistics cannot be read.
bool MountSizesGet(const std::string &point, uint64_t *pTotalMB, uint64_t *pUsedMB);

// The share-map record of the disk's mount: key "GUID|suffix" from the GUID
// table (the text after the mount point's last "-", empty when it has
// none). NULL when the disk has no GUID or the map has no record; the
// error state is left as it was.
struct ShareRecordFree {
    void operator()(PZELKSHARE p) const { ZELKShareFree(p); }
};
using ShareRecord = std::unique_ptr<ZELKSHARE, ShareRecordFree>;
ShareRecord MappedShareGet(const char *szGuidTable, const char *szName, std::string_view point);
// The same in two halves, for a disk of many mounts: its GUID ("" none),
// read once, then the record of each mount.
std::string DiskGuidGet(const char *szGuidTable, const char *szName);
ShareRecord GuidShareGet(const std::string &guid, std::string_view point);

// A disk's or partition's shown name into a record's field: the words and
// the number ("USB Disk 3"), and " Partition N" when partNum is not
// negative; cut to the field, as snprintf cuts.
void DisplayNameSet(char *out, std::size_t size, std::string_view words, int number,
                    int partNum = -1);

// The name of file-system ids 0 to 4 ("reiserfs" ... "ntfs"); NULL else.
const char *FsIdName(int id);

// ZELKVolPartsInfoGetByDev for a caller that reads only the record's head
// and its first count parts: those are cleared and filled, the rest of the
// record (most of its bytes) is left as it was.
int PartsInfoGetFilled(const char *szName, EXT_DISK_PARTS_INFO *pInfo, int kind);

} // namespace ylib::extvol
