/*
 * Runs the volume choice with a null list instead of a ready-made one.
 */
#include "zelk_service.h"

int ZELKServiceNewVolumeGet(const ZELKSERVICEINFO *psInfo, char *szVolume, int cbVolume)
{
    return ZELKServiceNewVolumeDecide(nullptr, psInfo, szVolume, cbVolume);
}
