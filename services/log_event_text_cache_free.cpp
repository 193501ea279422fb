#include "services/internal/log_text.h"
#include "zelk_log.h"

extern "C" void ZELKLogEventTextCacheFree(void)
{
    ylib::eventlog::TextCache &cache = ylib::eventlog::EventTexts();
    cache.hash.reset();
    cache.lang.clear();
}
