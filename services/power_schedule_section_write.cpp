/*
 * Writes one list as a bracketed header followed by one packed decimal word per entry, the form
 * ZELKPowerScheduleSectionRead takes apart again.
 */
#include <cstdio>
#include "services/internal/power_sched.h"
#include "zelk_power.h"

int ZELKPowerScheduleSectionWrite(FILE *fp, int list, int nEntries,
                                  const ZELKPOWERSCHED *pEntries)
{
    if (fp == nullptr || nEntries < 0 || (nEntries > 0 && pEntries == nullptr))
        return -1;
    if (std::fprintf(fp, "[%s]\n", ylib::power::ListName(list)) < 0)
        return -1;
    for (int i = 0; i < nEntries; ++i) {
        // Starts at zero because packing keeps the bits of the other fields. Enable 1, weekday
        // 127, hour 7 and minute 30 give 16777216 + 8323072 + 1792 + 30 = 25102110.
        int word = 0;
        ZELKPowerScheduleWordPack(&word, ZELK_POWER_FIELD_ENABLE, pEntries[i].enable);
        ZELKPowerScheduleWordPack(&word, ZELK_POWER_FIELD_WEEKDAY, pEntries[i].weekday);
        ZELKPowerScheduleWordPack(&word, ZELK_POWER_FIELD_HOUR, pEntries[i].hour);
        ZELKPowerScheduleWordPack(&word, ZELK_POWER_FIELD_MINUTE, pEntries[i].minute);
        if (std::fprintf(fp, "%d\n", word) < 0)
            return -1;
    }
    return 0;
}
