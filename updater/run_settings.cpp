// The run settings of the updater: process-wide, set by the entry and read
// by the stages.
#include "updater.h"

char gszVolume[UPDT_VOLUME_SIZE] = "/volume1";
char gszPatchDir[UPDT_PATCH_DIR_SIZE] = "";
int gblGroupUpdate = 0;
int gblNetworkInstall = 0;
int gblTinlet = 0;
int gnPartitions = 0;
char gszDevMtdPartition[UPDT_DEV_MTD_SIZE] = "";
