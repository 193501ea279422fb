#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "zelk_power.h"

int ZELKPowerScheduleSectionRead(FILE *fp, int nMax, ZELKPOWERSCHED *pEntries)
{
    if (fp == nullptr || nMax <= 0 || pEntries == nullptr)
        return 0;
    int count = 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while (count < nMax && (n = ::getline(&line, &cap, fp)) > 0) {
        if (line[0] == '[') {
            // The next list's header: left for the reader of that list.
            std::fseek(fp, -static_cast<long>(n), SEEK_CUR);
            break;
        }
        if (!std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        // Only the low 32 bits carry fields; a longer number must not
        // overflow the conversion.
        const int word = static_cast<int>(static_cast<unsigned long>(std::strtoul(line, nullptr, 10)));
        ZELKPOWERSCHED &entry = pEntries[count++];
        entry.enable = static_cast<uint8_t>(ZELKPowerScheduleWordUnpack(word, ZELK_POWER_FIELD_ENABLE));
        entry.weekday = static_cast<uint8_t>(ZELKPowerScheduleWordUnpack(word, ZELK_POWER_FIELD_WEEKDAY));
        entry.hour = static_cast<uint8_t>(ZELKPowerScheduleWordUnpack(word, ZELK_POWER_FIELD_HOUR));
        entry.minute = static_cast<uint8_t>(ZELKPowerScheduleWordUnpack(word, ZELK_POWER_FIELD_MINUTE));
    }
    std::free(line);
    return count;
}
