/*
 * Runs the filter check on the standard filter file, the one it may create.
 */
#include "zelk_notify.h"

extern "C" int BlZELKSysNotifyIsEnabled(const char *szTag, const char *szKind)
{
    return BlZELKSysNotifyFilterIsEnabled(szTag, szKind, ZELK_NOTIFY_FILTER_FILE);
}
