/*
 * Maps a version text to its constant; null or any text but "nxo_3_1" gives ZELK_NETBKP_DATA_V1.
 */
#include <cstring>

#include "zelk_backup.h"

int ZELKNetBkpDataVersionGet(const char *sz)
{
    return sz != nullptr && std::strcmp(sz, "nxo_3_1") == 0 ? ZELK_NETBKP_DATA_V2
                                                            : ZELK_NETBKP_DATA_V1;
}
