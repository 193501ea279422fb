/*
 * Empties the shared event text cache, resetting its flag and language so it no longer counts as
 * filled.
 */
#include "services/internal/log_text.h"
#include "zelk_log.h"

extern "C" void ZELKLogEventTextCacheFree(void)
{
    ylib::eventlog::TextCache &cache = ylib::eventlog::EventTexts();
    cache.texts.clear();
    cache.filled = false;
    cache.lang.clear();
}
