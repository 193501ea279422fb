#include "core/internal/trusted_table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/db185.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "ylib_error.h"

namespace ylib {

namespace {

// A live table in /tmp is used only when what was opened is a regular file
// of root's that group and others cannot write: anybody may create files
// there, and a planted table would hand out accounts or shares.
bool TrustedTable(PYLIBBDB table)
{
    struct stat st {};
    const int fd = table->db->fd(table->db);
    return fd >= 0 && fstat(fd, &st) == 0 && PrivateRegularFile(st) && st.st_uid == 0;
}

}  // namespace


int OpenDbTable(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix, int blDup,
                const char *szLiveBase, mode_t tempMode)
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
    if (std::strcmp(szBase, szLiveBase) == 0) {
        PYLIBBDB table = YLIBCBdbOpen(path.c_str(), O_RDWR, blDup);
        if (table == nullptr)
            return 1;
        if (!TrustedTable(table)) {
            YLOG_ERR("[%s] is not a table of root's, rebuild it.", path.c_str());
            YLIBCBdbClose(table);
            return 1;
        }
        *ppTable = table;
        return 0;
    }
    // A temporary table is always made afresh: whatever sits at its name
    // (a leftover, or a file planted at this pid's name) is never used. A
    // folder there cannot be unlinked: it is set aside, or every build of
    // this pid would fail.
    if (unlink(path.c_str()) != 0 && errno != ENOENT &&
        !(errno == EISDIR && shared::SetAside(path.c_str()))) {
        YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIB_ERR_OPEN);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           tempMode));
    if (!fd.Valid() || fchmod(fd.Get(), tempMode) != 0) {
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

TableState CheckOpenTable(PYLIBBDB table)
{
    // Smaller than two pages of the B-tree (meta page and root) means damaged.
    constexpr off_t kMinTableSize = 8192;
    if (table == nullptr)
        return TableState::Rebuild;
    struct stat st {};
    const int fd = table->db->fd(table->db);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < kMinTableSize ||
        !PrivateRegularFile(st) || st.st_uid != 0)
        return TableState::Rebuild;
    const int deprecated = YLIBCBdbDeprecatedGet(table);
    if (deprecated < 0)
        return TableState::Error;
    return deprecated == 1 ? TableState::Reopen : TableState::Current;
}

int StatErrorCode(int err)
{
    switch (err) {
    case EACCES: return YLIB_ERR_PERMISSION;
    case ENOMEM: return YLIB_ERR_NO_MEMORY;
    case ENOENT: return YLIB_ERR_MISSING;
    default: return YLIB_ERR_STAT;
    }
}

}  // namespace ylib
