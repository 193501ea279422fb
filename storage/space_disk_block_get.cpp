/*
 * Reads the metadata block kept at a fixed offset on a disk and decodes it into a ZELK_BLOCK. The
 * entry point clears the record and reduces the member path to its whole disk; SpaceDiskBlockRead
 * then checks magic and version before SpaceBlockFieldsRead takes the rest. Fields come off one
 * descriptor in sequence, so the order of the reads is the format. The result is 1 for a block, 0
 * for none and -1 for failure; once the arguments are accepted, anything but 1 leaves the record
 * reset.
 */
#include "zelk_space.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/space_block_io.h"
#include "zelk_disk.h"
#include "zelk_external_disk.h"

namespace {

using ylib::space_block::BlockReader;

// kAbsent is a definite answer that the disk holds no block, while kFailed covers I/O errors and
// contents that cannot be decoded. They become the return values 0 and -1.
enum class BlockRead { kFound, kAbsent, kFailed };

// The fields after the version word, in the order of the block's version.
bool SpaceBlockFieldsRead(BlockReader &in, int version, ZELK_BLOCK &b)
{
    // Only the first layout was written in the host's byte order.
    const bool v1 = version == 1;
    bool ok = in.Word(b.type, v1) && in.Text(b.szReference, sizeof b.szReference);
    // The layouts differ here: version 4 has a reuse id and a description, versions 3 and 4 have
    // the spare word, and versions 1 and 2 have none of these. Reading a field the layout lacks
    // would shift all that follow.
    if (ok && version == 4)
        ok = in.Text(b.szReuseSpaceId, sizeof b.szReuseSpaceId) &&
             in.Text(b.szDescription, sizeof b.szDescription);
    if (ok && version >= 3)
        ok = in.Word(b.spare, v1);
    if (!ok) {
        YLOG_ERR("failed to read space info from disk zelkblock");
        return false;
    }
    if (!in.Word(b.hasVG, v1) || !in.Text(b.szVGPath, sizeof b.szVGPath) ||
        !in.Text(b.szVGUUID, sizeof b.szVGUUID) || !in.Word(b.designedPVCount, v1)) {
        YLOG_ERR("failed to read LVM info into disk zelkblock");
        return false;
    }
    // Version 1 ends here without array UUIDs, so the list stays as the reset left it.
    if (v1)
        return true;
    std::uint32_t count = 0;
    if (!in.Word(count, false)) {
        YLOG_ERR("failed to read RAID Count from disk zelkblock");
        return false;
    }
    // UUIDs past sector 63 would lie in the first partition of the oldest
    // layout: such a count is damage, not a reason to read across the disk.
    if (count > in.UuidRoom()) {
        YLOG_ERR("bad RAID Count %u in disk zelkblock (at most %u fit)", count, in.UuidRoom());
        YLOG_ERR("failed to read RAID Count from disk zelkblock");
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        char uuid[ZELK_BLOCK_UUID_SIZE] = {};
        if (!in.Text(uuid, sizeof uuid) || YLIBCSzListPush(&b.pRaidUUIDList, uuid) < 0) {
            YLOG_ERR("failed to read RAID Count from disk zelkblock");
            return false;
        }
    }
    return true;
}

BlockRead SpaceDiskBlockRead(const char *disk, ZELK_BLOCK &b)
{
    ylib::UniqueFd fd(::open(disk, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_ERR("Failed to open path: %s, errno=%m", disk);
        return BlockRead::kFailed;
    }
    // The reader is given only the descriptor, so the position set here decides where the block
    // begins.
    if (::lseek(fd.Get(), ZELK_BLOCK_OFFSET, SEEK_SET) != ZELK_BLOCK_OFFSET) {
        YLOG_ERR("lseek failed: %s,  msg:%m", disk);
        return BlockRead::kFailed;
    }
    BlockReader in(fd.Get());
    if (!in.Text(b.szMagic, sizeof b.szMagic)) {
        YLOG_ERR("failed to read zelkblock into %s", disk);
        return BlockRead::kFailed;
    }
    // A different magic is the ordinary state of a disk without a block, so it is neither logged
    // nor treated as an error.
    if (std::strcmp(b.szMagic, ZELK_BLOCK_MAGIC) != 0)
        return BlockRead::kAbsent;
    // Read with the host-order flag for every layout, because the version must be known before the
    // byte order of the other words can be chosen.
    if (!in.Word(b.version, true)) {
        YLOG_ERR("failed to write zelkblock into %s", disk);
        return BlockRead::kFailed;
    }
    // A matching magic with version 0 also counts as no block; negative versions and those above 4
    // are errors.
    if (b.version == 0)
        return BlockRead::kAbsent;
    if (b.version < 1 || b.version > 4) {
        YLOG_ERR("bad zelkblock version %d of %s", b.version, disk);
        return BlockRead::kFailed;
    }
    if (!SpaceBlockFieldsRead(in, b.version, b)) {
        YLOG_ERR("failed to write zelkblock into %s", disk);
        return BlockRead::kFailed;
    }
    return BlockRead::kFound;
}

} // namespace

extern "C" int ZELKSpaceDiskBlockGet(const char *szMemberPath, ZELK_BLOCK *pBlock)
{
    if (szMemberPath == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // Cleared ahead of the path checks, so their early returns also leave an empty record.
    SpaceBlockReset(pBlock);
    const DISK_PORT_TYPE port = ZELKExternalDiskPortCheck(szMemberPath);
    if (port == ZELK_PORT_NOT_CLASSIFIED || port == ZELK_PORT_BOOT) {
        YLOG_ERR("bad paramters: disk path: %s", szMemberPath);
        return -1;
    }
    char disk[64];
    // The block belongs to the whole disk: a member such as /dev/sda3 is read through /dev/sda.
    if (ZELKDiskPartitionNumRemove(szMemberPath, disk, sizeof disk) != 0) {
        YLOG_ERR("bad paramters: disk path: %s", szMemberPath);
        return -1;
    }
    switch (SpaceDiskBlockRead(disk, *pBlock)) {
    case BlockRead::kFound:
        return 1;
    case BlockRead::kAbsent:
        SpaceBlockReset(pBlock); // no stray bytes of the disk in the record
        return 0;
    case BlockRead::kFailed:
        break;
    }
    // A caller never sees half a block.
    SpaceBlockReset(pBlock);
    return -1;
}
