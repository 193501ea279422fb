/*
 * Starts or stops the SMB service and returns 1 only when the service call reports exactly SMB as
 * done, otherwise -1.
 */
#include "zelk_service.h"
#include "zelk_wins.h"

extern "C" int ZelkWinNetwork(int blStart)
{
    const int done = YLIBNetService(ZELK_SERVICE_SMB,
                                    blStart != 0 ? ZELK_SERVICE_START : ZELK_SERVICE_STOP, nullptr);
    return done == static_cast<int>(ZELK_SERVICE_DONE_SMB) ? 1 : -1;
}
