#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "core/internal/trusted_table.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/share_db.h"
#include "zelk_share.h"

namespace {

// The live table is used only when it is root's and nobody else may write
// it; a temporary one is always made afresh (the account tables' rules).
int open_share_table(PYLIBBDB *ppTable, const char *szPath)
{
    return ylib::OpenDbTable(ppTable, szPath, "", 0, ZELK_SHARE_DB_PATH, 0644);
}

// Fills a new temporary table from the Samba configuration, then closes it
// (the close writes the tree) and opens it again. false with the error
// state set; the caller removes the file.
bool build_share_table(PYLIBBDB *ppTable, const char *szPath)
{
    PZELKSHAREDB db = new (std::nothrow) ZELKSHAREDB{*ppTable};
    if (db == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return false;
    }
    *ppTable = nullptr;
    bool ok = false;
    {
        ylib::UniqueFile conf(std::fopen(ZELK_SMB_CONF, "re"));
        if (!conf)
            YLIB_SET_ERR(YLIB_ERR_OPEN);
        else
            ok = ZELKShareDBBuild(conf.Get(), db) == 0;
    }
    // A table that cannot be written out whole is no database.
    if (ZELKShareDBClose(db) != 0)
        ok = false;
    if (!ok)
        return false;
    *ppTable = YLIBCBdbOpen(szPath, O_RDWR, 0);
    if (*ppTable == nullptr) {
        YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", szPath, YLIBCErrorGetCode());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int ShareDBOpenFile(PZELKSHAREDB *ppDb, const char *szPath)
{
    if (ppDb == nullptr || szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool live = std::strcmp(szPath, ZELK_SHARE_DB_PATH) == 0;
    PYLIBBDB table = nullptr;
    int r = open_share_table(&table, szPath);
    if (r < 0)
        return -1;
    int result = 0;
    if (live && r == 1) {
        // Missing, damaged or not root's: built again from the configuration.
        (void)ZELKShareDBRebuild();
        r = open_share_table(&table, szPath);
        if (r != 0) {
            YLOG_ERR("share db is still not ready after rebuild");
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
    } else if (!live && r == 1) {
        if (!build_share_table(&table, szPath)) {
            // A half-built temporary file is never left for a later rename.
            if (table != nullptr)
                YLIBCBdbClose(table);
            unlink(szPath);
            return -1;
        }
        result = 1;
    }
    PZELKSHAREDB db = new (std::nothrow) ZELKSHAREDB{table};
    if (db == nullptr) {
        YLIBCBdbClose(table);
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    if (*ppDb != nullptr)
        ZELKShareDBClose(*ppDb);
    *ppDb = db;
    return result;
}
