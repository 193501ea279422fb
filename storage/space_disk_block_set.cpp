/*
 * Encodes a metadata block once and writes the same bytes to the disks of a list. Each usable
 * entry is reduced to its whole disk, checked, opened and written at the fixed offset. The first
 * disk that fails ends the run, so earlier disks already carry the new block while later ones are
 * untouched.
 */
#include "zelk_space.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/fd_io.h"
#include "core/internal/log.h"
#include "storage/internal/space_block_io.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

namespace {

bool SpaceBlockSectionWrite(int fd, const std::vector<unsigned char> &bytes)
{
    if (ylib::WriteFull(fd, bytes.data(), bytes.size()))
        return true;
    // WriteFull is used here only as success or failure, so the log shows a fixed -1 in place of a
    // byte count.
    YLOG_ERR("Failed to write string: ret = %d(total should be %d), errno=%m", -1,
             static_cast<int>(bytes.size()));
    return false;
}

int SpaceDiskBlockWrite(const char *item, const ylib::space_block::EncodedBlock &block)
{
    char disk[64];
    if (ZELKDiskPartitionNumRemove(item, disk, sizeof disk) != 0) {
        YLOG_ERR("bad paramters: disk path: %s", item);
        return -1;
    }
    // Checked on the whole-disk path, before the disk is opened for writing.
    const DISK_PORT_TYPE port = ZELKExternalDiskPortCheck(disk);
    if (port == ZELK_PORT_NOT_CLASSIFIED || port == ZELK_PORT_BOOT) {
        YLOG_ERR("bad paramters: disk path: %s", disk);
        return -1;
    }
    // Never created, never truncated: it is a disk.
    ylib::UniqueFd fd(::open(disk, O_WRONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_ERR("Failed to open path: %s, errno=%m", disk);
        return -1;
    }
    if (::lseek(fd.Get(), ZELK_BLOCK_OFFSET, SEEK_SET) != ZELK_BLOCK_OFFSET) {
        YLOG_ERR("lseek failed: %s,  msg:%m", disk);
        return -1;
    }
    // The LVM section has no seek of its own: it starts where this write leaves the file position,
    // so the two must stay in this order.
    if (!SpaceBlockSectionWrite(fd.Get(), block.space)) {
        YLOG_ERR("failed to write space info into disk zelkblock");
        YLOG_ERR("failed to write zelkblock into %s", disk);
        return -1;
    }
    if (!SpaceBlockSectionWrite(fd.Get(), block.lvm)) {
        YLOG_ERR("failed to write LVM info into disk zelkblock");
        YLOG_ERR("failed to write zelkblock into %s", disk);
        return -1;
    }
    // Closed explicitly so that an error from close fails the write; a destructor could not return
    // it.
    if (!fd.Close()) {
        YLOG_ERR("failed to write zelkblock into %s", disk);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" int ZELKSpaceDiskBlockSet(const YLIBSZLIST *pDisks, const ZELK_BLOCK *pBlock)
{
    if (pDisks == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // Checked whole before the first disk is touched: a record that cannot
    // be written leaves every disk as it was.
    ylib::space_block::EncodedBlock encoded;
    if (!ylib::space_block::Encode(*pBlock, encoded)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *item = YLIBCSzListGet(pDisks, i);
        // Blank entries, and below them disks that DiskWritable refuses, are skipped without an
        // error. A list made up only of these returns 0 with nothing written.
        if (item == nullptr || *item == '\0')
            continue;
        if (!ylib::space_block::DiskWritable(item))
            continue;
        if (SpaceDiskBlockWrite(item, encoded) != 0)
            return -1;
    }
    return 0;
}
