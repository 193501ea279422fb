#include <syslog.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogHeaderEndSet(int fd, uint32_t offset)
{
    // The record goes to the disk before the end offset that covers it: a
    // crash in between leaves the old, shorter log, never one that ends in
    // bytes that were never written.
    fsync(fd);
    if (!ylib::eventlog::WriteAt(fd, ZELK_LOG_END_OFFSET, &offset, sizeof offset)) {
        syslog(LOG_ERR, "sdk/zelklog1: line 138");
        return -1;
    }
    return static_cast<int>(sizeof offset);
}
