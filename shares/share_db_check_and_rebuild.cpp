#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/internal/trusted_table.h"
#include "core/internal/db185.h"
#include "core/internal/log.h"
#include "core/internal/source_stamp.h"
#include "zelk_share.h"

extern "C" int ZELKShareDBCheckAndRebuild(PZELKSHAREDB *ppDb)
{
    if (ppDb == nullptr || *ppDb == nullptr || (*ppDb)->pBdb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    using ylib::TableState;
    bool rebuild = false;
    // The live name as it is: a link there is never followed (it is no
    // table of ours, and the open below counts it as missing).
    struct stat st {};
    if (lstat(ZELK_SHARE_DB_PATH, &st) != 0) {
        YLOG_ERR("lstat(%s) failed, so rebuild db. (errno=%s)", ZELK_SHARE_DB_PATH,
                 std::strerror(errno));
        rebuild = true;
    } else if (st.st_size < 8192) {
        YLOG_ERR("st_size(%s)=%lld, so rebuild db.", ZELK_SHARE_DB_PATH,
                 static_cast<long long>(st.st_size));
        rebuild = true;
    }
    bool reopen = false;
    if (!rebuild) {
        // The live name leads to another file than the one open here: some
        // process has replaced it. Its mark in the old file may sit behind
        // pages this handle read earlier, so the names decide as well.
        struct stat open {};
        const int fd = (*ppDb)->pBdb->db->fd((*ppDb)->pBdb->db);
        if (fd >= 0 && fstat(fd, &open) == 0 &&
            (open.st_ino != st.st_ino || open.st_dev != st.st_dev))
            reopen = true;
    }
    if (!rebuild && !reopen) {
        // What is open is judged by its descriptor: its size and owner, and
        // the mark another process leaves when it has replaced the file.
        switch (ylib::CheckOpenTable((*ppDb)->pBdb)) {
        case TableState::Error: return -1;
        case TableState::Rebuild: rebuild = true; break;
        case TableState::Reopen: reopen = true; break;
        case TableState::Current: break;
        }
    }
    if (!rebuild && !reopen) {
        struct stat conf {};
        if (stat(ZELK_SMB_CONF, &conf) != 0) {
            YLIB_SET_ERR(ylib::StatErrorCode(errno));
            return -1;
        }
        const int r = ylib::bdb::SourceChanged((*ppDb)->pBdb, conf);
        if (r < 0)
            return -1;
        if (r == 0)
            return 0;
        rebuild = true;
    }
    if (rebuild) {
        if (ZELKShareDBRebuild() != 0)
            return -1;
        // Whoever else still holds the replaced file reopens instead of
        // rebuilding again.
        if (YLIBCBdbDeprecatedSet((*ppDb)->pBdb, 1) != 0)
            return -1;
    }
    if (ShareDBOpenFile(ppDb, ZELK_SHARE_DB_PATH) < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    return 1;
}
