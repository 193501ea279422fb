#include <cerrno>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "zelk_share.h"

extern "C" int ShareDbConfSyncTimeSet(PZELKSHAREDB pDb, int fd)
{
    if (pDb == nullptr || pDb->pBdb == nullptr || fd < 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        YLOG_ERR("stat() [%s] failed, errno=%d/%m", ZELK_SMB_CONF, errno);
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    if (YLIBCBdbConfSyncTimeSet(pDb->pBdb, st.st_mtime) != 0) {
        YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
