#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/db185.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_user.h"

namespace {

// A live table in /tmp is used only when what was opened is a regular file
// of root's that group and others cannot write: anybody may create files
// there, and a planted table would hand out accounts.
bool trusted_table(PYLIBBDB table)
{
    struct stat st {};
    const int fd = table->db->fd(table->db);
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & 022) == 0;
}

// Whose mode a new table of a temporary database gets: those holding
// password data are private.
mode_t temp_table_mode(const char *suffix)
{
    for (const auto &t : zelk::user::kTables)
        if (std::strcmp(t.suffix, suffix) == 0)
            return t.secret ? 0600 : 0644;
    return 0600;
}

}  // namespace

extern "C" int USERIDBTableOpen(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix,
                                int blDup)
{
    if (ppTable == nullptr || *ppTable != nullptr || szBase == nullptr || szSuffix == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path = std::string(szBase) + szSuffix;
    if (path.size() > 4095) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (std::strcmp(szBase, ZELK_USERDB_BASE) == 0) {
        PYLIBBDB table = YLIBCBdbOpen(path.c_str(), O_RDWR, blDup);
        if (table == nullptr)
            return 1;
        if (!trusted_table(table)) {
            YLOG_ERR("[%s] is not a table of root's, rebuild it.", path.c_str());
            YLIBCBdbClose(table);
            return 1;
        }
        *ppTable = table;
        return 0;
    }
    // A temporary table is always made afresh: whatever sits at its name
    // (a leftover, or a file planted at this pid's name) is never used.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIB_ERR_OPEN);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    ylib::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           temp_table_mode(szSuffix)));
    if (!fd.Valid() || fchmod(fd.Get(), temp_table_mode(szSuffix)) != 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIBCErrorGetCode());
        return -1;
    }
    fd.Reset();
    PYLIBBDB table = YLIBCBdbOpen(path.c_str(), O_RDWR, blDup);
    if (table == nullptr) {
        YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIBCErrorGetCode());
        unlink(path.c_str());
        return -1;
    }
    if (YLIBCBdbDeprecatedSet(table, 0) != 0) {
        YLIBCBdbClose(table);
        unlink(path.c_str());
        return -1;
    }
    *ppTable = table;
    return 1;
}
