/*
 * Prints one record to a stream; 0 is returned whether or not a line was printed.
 */
#include "services/internal/log_text.h"
#include "zelk_log.h"

extern "C" int ZELKLogRecordToText(FILE *fpOut, const void *pRecord, const char *szLang, int count)
{
    if (fpOut == nullptr || pRecord == nullptr || szLang == nullptr || count < 0)
        return 0;
    ylib::eventlog::RecordView view;
    // Expects the bytes behind the 2-byte length: for a record of 40 bytes, count is 38.
    if (!ylib::eventlog::ParseRecordBody(static_cast<const unsigned char *>(pRecord),
                                         static_cast<std::size_t>(count), view))
        return 0;
    ylib::eventlog::LinePrinter(fpOut, szLang).Print(view);
    return 0;
}
