/*
 * Reads from the ring's header the offset where its newest record ends.
 */
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int64_t ZELKLogHeaderEndGet(int fd)
{
    uint32_t v;
    return ylib::eventlog::ReadAt(fd, ZELK_LOG_END_OFFSET, &v, sizeof v) ? v : -1;
}
