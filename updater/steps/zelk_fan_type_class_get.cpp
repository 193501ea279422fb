/*
 * Sorts fan speed types into classes: 0 to 2 give 1, 3 and 4 give 2, 5 gives 3, and anything
 * larger gives 0. ZELKFanSpeedTypeSet accepts classes 1 and 2 only.
 */
#include "updt_steps.h"

extern "C" int ZELKFanTypeClassGet(unsigned int uSpeedType)
{
    if (uSpeedType <= 2) return 1;
    if (uSpeedType <= 4) return 2;
    if (uSpeedType == 5) return 3;
    return 0;
}
