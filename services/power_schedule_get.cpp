/*
 * Checks the buffer, then lets ReadList fill it; any negative result becomes -1.
 */
#include "services/internal/power_sched.h"
#include "zelk_power.h"

int ZELKPowerScheduleGet(int list, int nMax, ZELKPOWERSCHED *pEntries)
{
    if (nMax < 0 || (nMax > 0 && pEntries == nullptr))
        return -1;
    const int count = ylib::power::ReadList(list, nMax, pEntries);
    return count < 0 ? -1 : count;
}
