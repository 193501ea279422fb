/*
 * Makes sure that an open log file starts with a header, writing the magic and both offsets if the
 * magic is not there. Offsets behind a matching magic are not looked at here; RingWriter checks
 * them itself.
 */
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

using ylib::eventlog::ReadAt;
using ylib::eventlog::WriteAt;

extern "C" int ZELKLogHeaderCheck(int fd)
{
    char magic[4];
    // A file shorter than 4 bytes has no header.
    if (ReadAt(fd, 0, magic, sizeof magic) && std::memcmp(magic, ZELK_LOG_MAGIC, 4) == 0)
        return 0;
    // Start and end both point just behind the header, and equal offsets mean a log without
    // records.
    const uint32_t first = ZELK_LOG_HEADER_SIZE;
    if (!WriteAt(fd, 0, ZELK_LOG_MAGIC, 4)) {
        syslog(LOG_ERR, "sdk/zelklog1: line 99");
        return -1;
    }
    if (!WriteAt(fd, ZELK_LOG_START_OFFSET, &first, sizeof first)) {
        syslog(LOG_ERR, "sdk/zelklog1: line 104");
        return -1;
    }
    if (!WriteAt(fd, ZELK_LOG_END_OFFSET, &first, sizeof first)) {
        syslog(LOG_ERR, "sdk/zelklog1: line 110");
        return -1;
    }
    return 0;
}
