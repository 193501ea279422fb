#include "zelk_power.h"

int ZELKPowerScheduleWordUnpack(int word, int field)
{
    // Whole bytes, wider than the packed fields: a word written by another
    // tool reads back as it was stored.
    const unsigned w = static_cast<unsigned>(word);
    switch (field) {
    case ZELK_POWER_FIELD_ENABLE:
        return static_cast<int>(w >> 24);
    case ZELK_POWER_FIELD_WEEKDAY:
        return static_cast<int>((w >> 16) & 0xFF);
    case ZELK_POWER_FIELD_HOUR:
        return static_cast<int>((w >> 8) & 0xFF);
    case ZELK_POWER_FIELD_MINUTE:
        return static_cast<int>(w & 0xFF);
    default:
        return 0;
    }
}
