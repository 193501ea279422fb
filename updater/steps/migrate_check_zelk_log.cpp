#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"

extern "C" int MigrateCheckZelkLog(void)
{
    // Ring files hold records in the old platform's byte order and layout:
    // they are kept only when both are the same here.
    const int endian = IsSameEndian();
    const int align = IsSameMaxAlign();
    if (endian == 1 && align == 1) {
        STEP_LOG("[%s] Endian and Alignment of platforms are the same !! Preserve old syslog file.",
                 "MigrateCheckZelkLog");
        return 0;
    }
    STEP_LOG("[%s] Endian or Alignment of platforms are not the same !! Clean old syslog file "
             "(endian: %d, align: %d).",
             "MigrateCheckZelkLog", endian, align);
    MigrateRemoveOldLogs();
    return 0;
}
