/*
 * Builds one RAID_DISK from the sysfs folder of an array member. RaidDiskCreate allocates a zeroed
 * record, then fills in the device path, the status and the slot in turn, and gives up at the
 * first step that fails. The path comes from the folder name alone, while status and slot are read
 * from the files "state" and "slot" inside it. RaidDiskListGet calls this for the dev-* folders it
 * finds.
 */
#include "zelk_raid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/disk_io.h"

namespace {

// One line of a sysfs file, its newline kept. 0; -1 with the code set.
int RaidSysfsLineRead(const char *file, char *buf, int size)
{
    // A size of 1 would hold the terminating NUL and no text, so it is refused too.
    if (file == nullptr || buf == nullptr || size <= 1) {
        YLOG_DEBUG("parameter error");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ylib::UniqueFd fd(::open(file, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_DEBUG("Failed to fopen %s, errno=%m", file);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    // One byte is kept back for the NUL that the copy below brings along.
    const std::optional<std::string> line =
        ylib::disk::FirstLine(fd.Get(), static_cast<std::size_t>(size - 1));
    if (!line) {
        YLOG_DEBUG("Failed to fgets %s, errno=%m", file);
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    std::memcpy(buf, line->c_str(), line->size() + 1);
    return 0;
}

// Takes what follows the first "dev-" in the folder as the device name:
// "/sys/block/md0/md/dev-sda1" gives "/dev/sda1". A path that doesn't fit in size is an error,
// since a cut one could name another device.
int RaidDiskPathGet(const char *folder, char *path, std::size_t size)
{
    const char *name = std::strstr(folder, "dev-");
    if (name == nullptr) {
        YLOG_DEBUG("Failed to strstr %s, errno=%m", folder);
        YLIB_SET_ERR(0x9A00);
        return -1;
    }
    const int n = std::snprintf(path, size, "/dev/%s", name + 4);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    return 0;
}

// The order of the tests decides when the state holds several words: "faulty" wins over "error",
// then "in_sync", then "spare". A state with none of these words counts as in sync.
int RaidDiskStatusGet(const std::string &folder, int *status)
{
    char state[32];
    if (RaidSysfsLineRead((folder + "/state").c_str(), state, sizeof state) != 0)
        return -1;
    if (std::strstr(state, "faulty") != nullptr) {
        *status = ZELK_RAID_DISK_FAULTY;
    } else if (std::strstr(state, "error") != nullptr) {
        *status = ZELK_RAID_DISK_ERROR;
    } else if (std::strstr(state, "in_sync") != nullptr) {
        *status = ZELK_RAID_DISK_IN_SYNC;
    } else if (std::strstr(state, "spare") != nullptr) {
        // The kernel says "spare" both for an idle spare and for a disk being rebuilt; the slot
        // tells them apart. "none" means an idle spare, and a slot number means rebuilding.
        char slot[32];
        if (RaidSysfsLineRead((folder + "/slot").c_str(), slot, sizeof slot) != 0)
            return -1;
        *status = std::strstr(slot, "none") != nullptr ? ZELK_RAID_DISK_SPARE
                                                       : ZELK_RAID_DISK_REBUILDING;
    } else {
        *status = ZELK_RAID_DISK_IN_SYNC;
    }
    return 0;
}

// Gives the slot number, or -1 for "none". The newline has to go first, because strcmp would not
// match "none\n".
int RaidDiskSlotGet(const std::string &folder, int *slot)
{
    const std::string file = folder + "/slot";
    const ylib::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        YLOG_ERR("failed to fopen %s, errno=%m", file.c_str());
        return -1;
    }
    char line[64];
    const std::optional<std::string> read = ylib::disk::FirstLine(fd.Get(), sizeof line - 1);
    if (!read) {
        YLOG_ERR("Failed get disk slot, errno=%m");
        return -1;
    }
    std::memcpy(line, read->c_str(), read->size() + 1);
    line[std::strcspn(line, "\n")] = '\0';
    *slot = std::strcmp(line, "none") == 0 ? -1 : std::atoi(line);
    return 0;
}

} // namespace

extern "C" int RaidDiskCreate(const char *szFolder, RAID_DISK **ppDisk)
{
    if (szFolder == nullptr || ppDisk == nullptr || std::strlen(szFolder) > 255) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Every early return below frees the record through RaidDiskListFree. That releases just this
    // one, as calloc left next null. On success release() passes ownership to the caller, and
    // *ppDisk is written only then.
    std::unique_ptr<RAID_DISK, void (*)(RAID_DISK *)> disk(
        static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK))), RaidDiskListFree);
    if (!disk) {
        YLOG_DEBUG("Failed to calloc, errno=%m");
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    const std::string folder(szFolder);
    if (RaidDiskPathGet(szFolder, disk->szDevPath, sizeof disk->szDevPath) != 0) {
        YLOG_DEBUG("Failed to get path from %s ,errno=0X%X", szFolder, YLIBCErrorGetCode());
        return -1;
    }
    if (RaidDiskStatusGet(folder, &disk->status) != 0) {
        YLOG_DEBUG("Failed to get status from %s, errno=0X%X", szFolder, YLIBCErrorGetCode());
        return -1;
    }
    if (RaidDiskSlotGet(folder, &disk->slot) != 0) {
        YLOG_DEBUG("Failed to get slot of %s, errno=0X%X", szFolder, YLIBCErrorGetCode());
        return -1;
    }
    *ppDisk = disk.release();
    return 0;
}
