/*
 * Force-unmounts a mount point by running /bin/umount as a program; a null path gives -1 without
 * running it.
 */
#include "core/internal/log.h"
#include "updater/internal/program_run.h"
#include "updt_analysis.h"

extern "C" int UPDTUmountRoot(const char *szMountPoint)
{
    if (szMountPoint == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    return updt::RunProgram({"/bin/umount", "-f", szMountPoint});
}
