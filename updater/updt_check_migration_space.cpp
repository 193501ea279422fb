/*
 * Checks that the named files fit into the free space of the filesystem at szMountPoint. Each
 * file's use is taken off the room, and a result below zero is refused, so an exact fit passes.
 */
#include <cstdint>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "core/internal/log.h"
#include "updater/internal/patch_files.h"
#include "updt_archive.h"

extern "C" int UPDTCheckMigrationSpace(int nFiles, const char *szNames, const char *szMountPoint)
{
    if (szNames == nullptr || szMountPoint == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    struct statfs fs;
    if (statfs(szMountPoint, &fs) != 0) {
        YLOG_ERR("failed to statfs %s", szMountPoint);
        return -1;
    }
    // f_bavail leaves out the blocks reserved for root. Both factors are widened first, so the
    // product is made in 64 bits.
    int64_t llRoom = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize);
    for (const std::string &name : updt::PatchFileNames(nFiles, szNames)) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0) {
            YLOG_ERR("can't stat file %s", name.c_str());
            return -1;
        }
        // What the file takes on the disk, not its length.
        llRoom -= static_cast<int64_t>(st.st_blocks) * 512;
    }
    if (llRoom < 0) {
        YLOG_ERR("not enough space.");
        return -1;
    }
    return 0;
}
