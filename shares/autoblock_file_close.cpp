/*
 * Unlocks and closes a descriptor from AutoBlockIFileOpen; the -1 of a failed open is ignored.
 */
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_autoblock.h"

extern "C" void AutoBlockIFileClose(int fd)
{
    if (fd < 0)
        return;
    if (flock(fd, LOCK_UN) != 0)
        YLOG_ERR("Fail to unlock autoblock file, errno=[%d/%m]", errno);
    close(fd);
}
