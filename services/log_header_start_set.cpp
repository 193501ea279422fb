/*
 * Stores the offset of the oldest record in the ring's header.
 */
#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogHeaderStartSet(int fd, uint32_t offset)
{
    const bool ok = ylib::eventlog::WriteAt(fd, ZELK_LOG_START_OFFSET, &offset, sizeof offset);
    // RingWriter moves the start before it overwrites dropped records, so the new start is synced
    // first.
    fsync(fd);
    if (!ok) {
        syslog(LOG_ERR, "sdk/zelklog1: line 160");
        return -1;
    }
    return static_cast<int>(sizeof offset);
}
