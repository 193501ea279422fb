/*
 * Renames the Time Machine share setting, and announces it only after a positive rename result.
 */
#include "shares/internal/afp_time_machine.h"
#include "zelk_afputil.h"

int ZELKAFPTimeMachineSet(const char *szOld, const char *szNew)
{
    const int renamed = ylib::afp::RenameTimeMachineShare(szOld, szNew);
    if (renamed <= 0)
        return renamed;
    return ylib::afp::AnnounceTimeMachineShare();
}
