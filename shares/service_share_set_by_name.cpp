/*
 * Looks a share name up in a fixed table and passes the service id found there to
 * ZELKServiceShareSetById.
 */
#include "zelk_service.h"

#include <cstring>

#include "core/internal/log.h"

namespace {

// The share names of the services; matched exactly, in this order.
struct ServiceShareName {
    const char *name;
    int id;
};
constexpr ServiceShareName kServiceShareNames[] = {
    {"web", ZELK_SERVICE_ID_WEB},
    {"photo", ZELK_SERVICE_ID_PHOTO},
    {"NetBackup", ZELK_SERVICE_ID_NETBACKUP},
    {"download", ZELK_SERVICE_ID_DOWNLOAD},
    {"video", ZELK_SERVICE_ID_VIDEO},
    {"music", ZELK_SERVICE_ID_MUSIC},
    {"mysql", ZELK_SERVICE_ID_MYSQL},
    {"printer", ZELK_SERVICE_ID_SPOOL},
    {"surveillance", ZELK_SERVICE_ID_SURVEILLANCE},
    {"homes", ZELK_SERVICE_ID_HOMES},
    {"pgsql", ZELK_SERVICE_ID_PGSQL},
};

}  // namespace

int ZELKServiceShareSetByName(const char *szShareName)
{
    YLIB_CHECK_ARG(((void *)0) != szShareName, -1);
    for (const ServiceShareName &entry : kServiceShareNames) {
        // Letter case counts: "netbackup" does not match the "NetBackup" row and ends in the -1
        // below.
        if (std::strcmp(entry.name, szShareName) == 0)
            return ZELKServiceShareSetById(entry.id) == 0 ? 0 : -1;
    }
    // No error code is set here for an unknown name, so the caller has only the -1 to go by.
    return -1;
}
