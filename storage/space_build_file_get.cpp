#include "zelk_space.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/shared_folder.h"
#include "storage/internal/disk_io.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_proc.h"
#include "ylib_string.h"

namespace {

constexpr const char kBuildFolder[] = "/tmp/space";

// The keys a builder writes, in the order they are asked for.
constexpr const char *kBuildFileKeys[] = {
    "pid", "path", "space_type", "device_type", "step", "build_task",
    "is_add_spare", "pool_path", "building_devices", "disks", "raid_level",
};

struct BuildChainFree {
    void operator()(SPACE_BUILD_INFO *p) const { SpaceBuildInfoListFree(p); }
};
using BuildChainPtr = std::unique_ptr<SPACE_BUILD_INFO, BuildChainFree>;

struct BuildFolderClose {
    void operator()(DIR *d) const { ::closedir(d); }
};
using BuildFolderPtr = std::unique_ptr<DIR, BuildFolderClose>;

// A decimal as atoi reads it (0 when missing or not a number), without its
// overflow: a value out of range is held at the nearest int.
int BuildFileNumber(const YLIBSZHASH *hash, const char *key)
{
    const char *text = YLIBCSzHashGetValue(hash, key);
    if (text == nullptr)
        return 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Empty when the key is missing; false (logged) when the value does not fit.
bool BuildFileText(const YLIBSZHASH *hash, const char *key, char *field, std::size_t size,
                   const char *file)
{
    const char *text = YLIBCSzHashGetValue(hash, key);
    if (ylib::disk::FormatInto(field, size, "%s", text != nullptr ? text : ""))
        return true;
    YLOG_DEBUG("%s: '%s' is too long (at most %zu characters)", file, key, size - 1);
    return false;
}

void BuildFileList(const YLIBSZHASH *hash, const char *key, PYLIBSZLIST *list)
{
    const char *text = YLIBCSzHashGetValue(hash, key);
    if (text != nullptr && YLIBCStrTok(text, ",", list) < 0)
        YLOG_DEBUG("Failed to YLIBCStrTok, val='%s'", text);
}

// The record of one file's pairs; NULL when the allocation failed
// (*allocFailed set) or a text does not fit (logged: the file is skipped).
SPACE_BUILD_INFO *BuildInfoFromPairs(const YLIBSZHASH *hash, const char *file, bool *allocFailed)
{
    SPACE_BUILD_INFO *info = SpaceBuildInfoAlloc();
    *allocFailed = info == nullptr;
    if (info == nullptr)
        return nullptr;
    BuildChainPtr owned(info);
    info->builderPid = BuildFileNumber(hash, "pid");
    info->spaceType = BuildFileNumber(hash, "space_type");
    info->devKind = BuildFileNumber(hash, "device_type");
    info->step = BuildFileNumber(hash, "step");
    info->buildTask = BuildFileNumber(hash, "build_task");
    info->addSpare = BuildFileNumber(hash, "is_add_spare");
    info->raidLevelBit = BuildFileNumber(hash, "raid_level");
    if (!BuildFileText(hash, "path", info->szPath, sizeof info->szPath, file) ||
        !BuildFileText(hash, "pool_path", info->szPoolPath, sizeof info->szPoolPath, file))
        return nullptr;
    BuildFileList(hash, "building_devices", &info->pBuildingDevices);
    BuildFileList(hash, "disks", &info->pDisks);
    return owned.release();
}

} // namespace

extern "C" int ZELKSpaceBuildFileGet(SPACE_BUILD_INFO **ppHead)
{
    if (ppHead == nullptr || *ppHead != nullptr) {
        YLOG_DEBUG("Parameter error");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The folder's own descriptor: the unlink and the checks below act on
    // the entries of the folder that was opened, never through a link. A
    // folder another user can change holds no builder's file of ours: no
    // job counts as running.
    const int folderFd =
        ::open(kBuildFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (folderFd >= 0 && (::fstat(folderFd, &st) != 0 || !ylib::PrivateFolder(st))) {
        ::close(folderFd);
        YLOG_DEBUG("%s is not a folder of root's closed to others; no job counted",
                   kBuildFolder);
        return 0;
    }
    if (folderFd < 0 && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR))
        return 0; // no job runs
    BuildFolderPtr folder(folderFd >= 0 ? ::fdopendir(folderFd) : nullptr);
    if (!folder) {
        const int error = errno;
        if (folderFd >= 0)
            ::close(folderFd);
        errno = error;
        YLOG_DEBUG("Failed to alloc open dir %s, errno=%m", kBuildFolder);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    ylib::SzHashPtr hash(YLIBCSzHashAlloc(1024));
    ylib::SzListPtr keys(YLIBCSzListAlloc(1024));
    if (!hash || !keys) {
        YLOG_DEBUG("Failed to alloc hash, zelk_err = 0x%X", YLIBCErrorGetCode());
        return -1;
    }
    for (const char *key : kBuildFileKeys) {
        if (ylib::WithBlockAddress(keys, [key](YLIBSZLIST **pp) {
                return YLIBCSzListPush(pp, key);
            }) < 0) {
            YLOG_DEBUG("Failed to alloc hash, zelk_err = 0x%X", YLIBCErrorGetCode());
            return -1;
        }
    }

    BuildChainPtr chain;
    while (const dirent *entry = ::readdir(folder.get())) {
        const char *name = entry->d_name;
        int pid = 0, serial = 0;
        if (std::sscanf(name, "space_building_%d_%d", &pid, &serial) != 2)
            continue;
        char path[64];
        if (!ylib::disk::FormatInto(path, sizeof path, "/tmp/space/%s", name)) {
            YLOG_DEBUG("Building file name too long: %s", name);
            continue;
        }
        if (YLIBCProcIsPidAlive(pid) == 0) {
            // Its builder is gone: the job ended or died with it.
            if (::unlinkat(::dirfd(folder.get()), name, 0) != 0)
                YLOG_DEBUG("Failed to unlink %s, errno=%m", path);
            continue;
        }
        struct stat fileStat {};
        if (::fstatat(::dirfd(folder.get()), name, &fileStat, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(fileStat.st_mode)) {
            YLOG_DEBUG("%s is not a regular file, skipped", path);
            continue;
        }
        YLIBCSzHashClear(hash.get());
        const int found = ylib::WithBlockAddress(hash, [&](YLIBSZHASH **pp) {
            return YLIBCFileGetKeys(path, keys.get(), pp, "=");
        });
        if (found < 1) {
            YLOG_DEBUG("Failed to alloc open %s, errno=%m", path);
            if (found == 0)
                YLIB_SET_ERR(YLIB_ERR_NOT_FOUND); // a live builder's file says nothing
            else if (YLIBCErrorGetCode() == YLIB_ERR_OPEN)
                YLIB_SET_ERR(YLIB_ERR_NOT_EXIST);
            return -1;
        }
        bool allocFailed = false;
        SPACE_BUILD_INFO *info = BuildInfoFromPairs(hash.get(), path, &allocFailed);
        if (info == nullptr) {
            if (allocFailed)
                return -1;
            continue;
        }
        SPACE_BUILD_INFO *head = chain.release();
        SpaceBuildInfoPush(&head, info);
        chain.reset(head);
    }
    *ppHead = chain.release();
    return 0;
}
