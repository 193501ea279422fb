/*
 * Holds the process's table of file locks, one row per lock with its path and bit, and the
 * function that puts a row back to its idle state. A row in use carries an open stream, whose
 * descriptor bears the flock.
 */
#include "core/internal/lock_table.h"

#include <cstdio>
#include <sys/file.h>

#include "core/internal/log.h"

namespace ylib::lock {

// The path is joined by the compiler, so name must be a string literal.
#define YLIB_LOCK_ROW(name, bit) {nullptr, YLIB_LOCK_PATH_PREFIX name, bit, 0, 0}

// One more row than kLockCount allows does not compile; one fewer leaves an additional zeroed row
// at the end.
YLIBFILELOCK gTable[kLockCount + 1] = {
    YLIB_LOCK_ROW("zelkinfo", YLIB_LOCK_ZELKINFO),
    YLIB_LOCK_ROW("pw", YLIB_LOCK_PW),
    YLIB_LOCK_ROW("gr", YLIB_LOCK_GR),
    YLIB_LOCK_ROW("rc", YLIB_LOCK_RC),
    YLIB_LOCK_ROW("host", YLIB_LOCK_HOST),
    YLIB_LOCK_ROW("smb", YLIB_LOCK_SMB),
    YLIB_LOCK_ROW("exports", YLIB_LOCK_EXPORTS),
    YLIB_LOCK_ROW("nw", YLIB_LOCK_NW),
    YLIB_LOCK_ROW("apple", YLIB_LOCK_APPLE),
    YLIB_LOCK_ROW("snmp", YLIB_LOCK_SNMP),
    YLIB_LOCK_ROW("win", YLIB_LOCK_WIN),
    YLIB_LOCK_ROW("tapebkp", YLIB_LOCK_TAPEBKP),
    YLIB_LOCK_ROW("connect", YLIB_LOCK_CONNECT),
    YLIB_LOCK_ROW("usbidmap", YLIB_LOCK_USBIDMAP),
    YLIB_LOCK_ROW("duseruid", YLIB_LOCK_DUSERUID),
    YLIB_LOCK_ROW("dusergid", YLIB_LOCK_DUSERGID),
    YLIB_LOCK_ROW("fstab", YLIB_LOCK_FSTAB),
    YLIB_LOCK_ROW("hotswap", YLIB_LOCK_HOTSWAP),
    YLIB_LOCK_ROW("space", YLIB_LOCK_SPACE),
    YLIB_LOCK_ROW("ttys1", YLIB_LOCK_TTYS1),
    YLIB_LOCK_ROW("srvmgr", YLIB_LOCK_SRVMGR),
    YLIB_LOCK_ROW("zelkmount", YLIB_LOCK_ZELKMOUNT),
    YLIB_LOCK_ROW("lunbkptask", YLIB_LOCK_LUNBKPTASK),
    YLIB_LOCK_ROW("lunbkp_env", YLIB_LOCK_LUNBKP_ENV),
    YLIB_LOCK_ROW("pkg", YLIB_LOCK_PKG),
    YLIB_LOCK_ROW("ftp_currlog", YLIB_LOCK_FTP_CURRLOG),
    YLIB_LOCK_ROW("sshd_refernce", YLIB_LOCK_SSHD_REFERNCE),
    YLIB_LOCK_ROW("sftp_currlog", YLIB_LOCK_SFTP_CURRLOG),
    {nullptr, nullptr, 0, 0, 0},
};

#undef YLIB_LOCK_ROW

// Lets go whatever refCount says, so a caller that nests locks must count down first. A row
// without a stream is just reset and gives true.
bool ReleaseRow(YLIBFILELOCK &row)
{
    bool ok = true;
    if (row.fp != nullptr) {
        if (flock(fileno(row.fp), LOCK_UN) != 0) {
            YLIB_SET_ERR(YLIB_ERR_UNLOCK);
            ok = false;
        }
        if (std::fclose(row.fp) != 0)
            ok = false;
    }
    // Cleared after a failure too: once fclose was called the stream must not be used again, even
    // if it reported an error.
    row.fp = nullptr;
    row.refCount = 0;
    row.lockType = 0;
    return ok;
}

}  // namespace ylib::lock
