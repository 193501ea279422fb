/*
 * Deletes the stream side file of szPath, once EAUpgrade has settled older data, and on request
 * the per-file side folder with its contents.
 */
#include "zelk_ea.h"

#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"

extern "C" void EARemoveMovedStream(const char *szPath, int blRemoveEADir)
{
    if (szPath == nullptr)
        return;
    const int upgraded = EAUpgrade(szPath, ZELK_EA_SUFFIX_STREAM);
    char side[4096];
    // A result of 2 means no stream exists.
    if ((upgraded == 0 || upgraded == 1) &&
        EAPath(1, szPath, ZELK_EA_SUFFIX_STREAM, side, sizeof side) == 0)
        (void)unlink(side);
    if (blRemoveEADir && EADirPath(0, szPath, side, sizeof side) == 0 &&
        !zelk::ea::RemoveTree(side))
        YLOG_ERR("Failed to rm -rf %s. %m", side);
}
