#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <syslog.h>

#include "accounts/internal/account_file.h"
#include "accounts/internal/account_files.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

struct CursorBuffers {
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    ~CursorBuffers()
    {
        YLIBCBdbFree(key);
        YLIBCBdbFree(value);
    }
};

// The four user files from one walk of the uid table: ascending uid, users
// of one uid in the order of their records. A local user whose passwd or
// shadow record cannot be read fails the dump: the files would lose them.
int write_users(PZELKUSERDB pDb, zu::AccountTempFile &passwd, zu::AccountTempFile &shadow,
                zu::AccountTempFile &misc, zu::AccountTempFile &smb)
{
    CursorBuffers c;
    if (YLIBCBdbCursorSetType(pDb->pPWDUID, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLOG_ERR("YLIBCBdbCursorSetType() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (YLIBCBdbCursorGet(pDb->pPWDUID, 1, &c.key, &c.cbKey, &c.value, &c.cbValue) != 0) {
        YLOG_ERR("YLIBCBdbCursorGet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (YLIBCBdbCursorSetType(pDb->pPWDUID, YLIB_BDB_CURSOR_NEXT) != 0) {
        YLOG_ERR("YLIBCBdbCursorSetType() failed. zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    do {
        const std::string key(static_cast<const char *>(c.value),
                              strnlen(static_cast<const char *>(c.value), c.cbValue));
        if (zu::AccountNameType(key.c_str()) != ZELK_USER_TYPE_LOCAL)
            continue;
        const auto pw = zu::GetText(pDb->pPWDName, key);
        if (!pw) {
            YLOG_ERR("YLIBCBdbGet(pUserDb->pPWDName) [%s] failed. zelkerr=0x%04X", key.c_str(),
                     YLIBCErrorGetCode());
            return -1;
        }
        const auto sh = zu::GetText(pDb->pPWDShadow, key);
        if (!sh) {
            YLOG_ERR("YLIBCBdbGet(pUserDb->pPWDShadow) [%s] failed. zelkerr=0x%04X", key.c_str(),
                     YLIBCErrorGetCode());
            return -1;
        }
        passwd.Write(*pw + "\n");
        shadow.Write(*sh + "\n");
        if (const auto m = zu::GetText(pDb->pPWDZelkser, key))
            misc.Write(*m + "\n");
        if (const auto s = zu::GetText(pDb->pPWDSMB, key))
            smb.Write(*s + "\n");
    } while (YLIBCBdbCursorGet(pDb->pPWDUID, 1, &c.key, &c.cbKey, &c.value, &c.cbValue) == 0);
    if (YLIBCErrorGetCode() != YLIB_ERR_DB_END)
        return -1;  // a walk that stopped early would drop the users behind it
    return 0;
}

int dump_into(PZELKUSERDB pDb, zu::AccountTempFile *files[5])
{
    for (int i = 0; i < 5; ++i) {
        if (!files[i]->Open()) {
            YLOG_ERR("fail to open file[%s]", files[i]->TempPath());
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    }
    void *data = nullptr;
    size_t cb = 0;
    int32_t current = 0;
    const int r = YLIBCBdbGet(pDb->pPWDUID, ZELK_USERDB_CURRENT_UID, ZELK_USERDB_CURRENT_UID_LEN,
                              &data, &cb);
    if (r == 0 && cb == sizeof current)
        std::memcpy(&current, data, sizeof current);
    YLIBCBdbFree(data);
    if (r != 0 || cb != sizeof current) {
        if (r == 0)
            YLIB_SET_ERR(YLIB_ERR_READ);
        YLOG_ERR("YLIBCBdbGet() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    char index[64];
    std::snprintf(index, sizeof index, "#$%s$%d$\n", zu::kUidIndexTag, current);
    files[2]->Write(index);
    files[2]->Write("# record user misc, format \"user_name:user_privilege:user_mail\"\n");

    if (write_users(pDb, *files[0], *files[1], *files[2], *files[3]) != 0)
        return -1;
    ZELKUserDBAppPrivDump(pDb->pPWDAppPriv, files[4]->Stream());

    for (int i = 0; i < 5; ++i) {
        if (files[i]->Finish() == 0)
            continue;
        errno = files[i]->Error();
        if (std::strcmp(files[i]->FailedStep(), "fsync") == 0) {
            YLOG_ERR("fsync() failed!! errno=%d/%m", files[i]->Error());
            YLIB_SET_ERR(YLIB_ERR_WRITE);
        } else {
            YLOG_ERR("fflush failed!! errno=%d/%m", files[i]->Error());
            YLIB_SET_ERR(files[i]->Error() == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_WRITE);
        }
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ZELKUserDBDump(PZELKUSERDB pDb)
{
    if (pDb == nullptr || pDb->pPWDUID == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    using zu::FileKind;
    zu::AccountTempFile passwd(zu::kPasswdFile.target, zu::kPasswdFile.temp, FileKind::Public);
    zu::AccountTempFile shadow(zu::kShadowFile.target, zu::kShadowFile.temp, FileKind::Secret);
    zu::AccountTempFile misc(zu::kMiscFile.target, zu::kMiscFile.temp, FileKind::Public);
    zu::AccountTempFile smb(zu::kSmbFile.target, zu::kSmbFile.temp, FileKind::Secret);
    zu::AccountTempFile priv(zu::kAppPrivFile.target, zu::kAppPrivFile.temp, FileKind::Public);
    zu::AccountTempFile *files[5] = {&passwd, &shadow, &misc, &smb, &priv};

    int result = dump_into(pDb, files);
    for (auto *f : files) {
        if (!f->Close() && result == 0) {
            YLOG_ERR("fflush failed!! errno=%d/%m", errno);
            YLIB_SET_ERR(errno == ENOSPC ? YLIB_ERR_NO_SPACE : YLIB_ERR_WRITE);
            result = -1;
        }
    }
    if (result == 0 && USERIRenameTempFiles() != 0) {
        zu::MarkForRebuild(pDb);
        return -1;
    }
    if (USERIRemoveTempFiles() != 0)
        result = -1;
    if (result != 0) {
        // The tables hold a change the files never got: rebuild from the files.
        zu::MarkForRebuild(pDb);
        return -1;
    }
    if (UserDbConfSyncTimeSet(pDb) != 0) {
        YLOG_ERR("UserDbConfSyncTimeSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
