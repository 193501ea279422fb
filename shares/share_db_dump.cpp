#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "core/internal/source_stamp.h"
#include "core/internal/rewrite_temp_file.h"
#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

// Every record in key order: the reserved sections ("#GLOBAL", "#HOME",
// "#PRINTERS") come before the shares; other "#" records are the meta
// records and are not written.
int dump_share_sections(PZELKSHAREDB pDb, FILE *out)
{
    return zelk::share::WalkShareDb(pDb, false, [&](const zelk::share::ShareDbRecord &rec) {
        if (rec.key.empty()) {
            syslog(LOG_WARNING, "%s:%d YLIBCBdbCursorGet() get a NULL key!", __FILE_NAME__,
                   __LINE__);
            return 0;
        }
        const std::string key(rec.key);
        if (key[0] == '#') {
            if (ShareSectionTypeGet(key.c_str() + 1) != 1)
                return 0;
            if (ReservedSectionDump(out, rec.value, rec.cbValue) != 0) {
                YLOG_ERR("ReservedSectionDump() failed! key=%s, zelkerr=0x%04X", key.c_str(),
                         YLIBCErrorGetCode());
                return -1;
            }
            return 0;
        }
        if (GeneralSectionDump(out, rec.value, rec.cbValue) != 0) {
            YLOG_ERR("GeneralSectionDump() failed!! key=%s, zelkerr=0x%04X", key.c_str(),
                     YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    });
}

}  // namespace

extern "C" int ZELKShareDBDump(PZELKSHAREDB pDb)
{
    if (pDb == nullptr || pDb->pBdb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Written as the account files are: a fresh temporary file beside the
    // target with the target's owner and mode (root 0644 when there was
    // none), synced, then renamed over it.
    ylib::RewriteTempFile conf(ZELK_SMB_CONF, ZELK_SMB_CONF_TMP,
                                     ylib::FileKind::Public);
    if (!conf.Open()) {
        YLOG_ERR("fail to open file[%s]", ZELK_SMB_CONF_TMP);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    int result = dump_share_sections(pDb, conf.Stream());
    if (result == 0 && conf.Finish() != 0) {
        errno = conf.Error();
        YLOG_ERR("fflush failed!! errno=%d/%m", conf.Error());
        YLIB_SET_ERR(conf.Error() == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_WRITE);
        result = -1;
    }
    if (result == 0 && ylib::RenameIntoPlace(ZELK_SMB_CONF_TMP, ZELK_SMB_CONF) != 0) {
        YLOG_ERR("rename(%s, %s) failed, errno=%d/%m", ZELK_SMB_CONF_TMP, ZELK_SMB_CONF, errno);
        YLIB_SET_ERR(YLIB_ERR_RENAME);
        result = -1;
    }
    if (result != 0) {
        conf.Close();
        if (unlink(ZELK_SMB_CONF_TMP) != 0 && errno != ENOENT)
            YLIB_SET_ERR(ZELK_ERR_REMOVE);
        return -1;
    }
    // The file just written, from its still-open descriptor (its times as
    // the rename left them): the next open sees the database as current.
    // Another writer through the library replaces the file, never edits it
    // in place, so within the tick too the next look tells its file apart.
    ylib::bdb::SourceLook look;
    if (!ylib::bdb::LookAtOwnWrite(fileno(conf.Stream()), look) ||
        ylib::bdb::StoreSourceLook(pDb->pBdb, look) != 0) {
        YLOG_ERR("ShareDbConfSyncTimeSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (!conf.Close()) {
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}
