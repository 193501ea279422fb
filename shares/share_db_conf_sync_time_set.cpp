/*
 * Stores in the database how the configuration file open at fd looks now, the state a later check
 * compares with the file to decide whether the database must be built again.
 */
#include <cerrno>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "zelk_share.h"

extern "C" int ShareDbConfSyncTimeSet(PZELKSHAREDB pDb, int fd)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::bdb::SourceLook look;
    if (!ylib::bdb::LookAtSource(fd, look)) {
        YLOG_ERR("stat() [%s] failed, errno=%d/%m", ZELK_SMB_CONF, errno);
        return -1;
    }
    if (ylib::bdb::StoreSourceLook(pDb->pBdb, look) != 0) {
        YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
