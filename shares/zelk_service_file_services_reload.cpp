/*
 * Asks YLIBNetService to reload the file services and returns its result.
 */
#include "zelk_service.h"

int ZELKServiceFileServicesReload(void)
{
    return YLIBNetService(ZELK_SERVICE_FILE_SERVICES, ZELK_SERVICE_RELOAD, nullptr);
}
