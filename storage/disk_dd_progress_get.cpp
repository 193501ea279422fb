/*
 * Reads how far a disk copy has come from a "done/total" file in /tmp named after the device, and
 * reports both values in MiB.
 */
#include "zelk_fs_progress.h"

#include <cstdio>
#include <string>

#include "core/internal/fd.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/progress_file.h"

extern "C" int ZELKDiskDDProgressGet(const char *szDevPath, unsigned long long *pullDoneMB,
                                     unsigned long long *pullTotalMB)
{
    if (!szDevPath || !pullDoneMB || !pullTotalMB)
        return -1;
    const std::string path = "/tmp/zelkdd." + std::string(ylib::disk::BaseName(szDevPath));
    ylib::UniqueFile fp = ylib::progress::OpenProgressFile(path);
    // This returns the same 0 as a successful read but leaves both outputs untouched, so callers
    // should set them beforehand. A byte count of 3145728 shifted by 20 gives 3.
    if (!fp)
        return 0; // no copy runs
    unsigned long long done = 0, total = 0;
    if (std::fscanf(fp.Get(), "%llu/%llu\n", &done, &total) != 2)
        return -1;
    *pullDoneMB = done >> 20;
    *pullTotalMB = total >> 20;
    return 0;
}
