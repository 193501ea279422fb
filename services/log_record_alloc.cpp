/*
 * Builds a log record and hands it to the caller, who then owns it; the return value is its size
 * in bytes.
 */
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogRecordAlloc(PZELKLOGRECORD *ppRecord, int level, uint32_t eventId,
                                  const char *szArg1, const char *szArg2, const char *szArg3,
                                  const char *szArg4)
{
    if (ppRecord == nullptr)
        return 0;
    const char *const args[4] = {szArg1, szArg2, szArg3, szArg4};
    ylib::eventlog::RecordPtr record;
    const std::size_t n =
        ylib::eventlog::BuildRecord(record, ZELK_LOG_RECORD_MAX, level, eventId, args);
    // *ppRecord is left untouched here, so callers must test the returned size, not the pointer.
    if (n == 0)
        return 0;
    *ppRecord = record.release();
    return static_cast<int>(n);
}
