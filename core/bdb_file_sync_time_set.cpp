/*
 * Records a source file's present modification time under the key built from its name, where
 * YLIBCBdbFileSyncTimeGet finds it.
 */
#include <sys/stat.h>

#include "core/internal/bdb_file_sync.h"
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbFileSyncTimeSet(PYLIBBDB pDb, const char *szFileName)
{
    YLIB_CHECK_ARG(((void *)0) != pDb, -1);
    YLIB_CHECK_ARG(NULL != szFileName, -1);
    char key[YLIB_BDB_KEY_FILE_SYNC_MAX];
    const size_t cbKey = ylib::bdb::file_sync_key(szFileName, key);
    if (cbKey == 0)
        return -1;
    struct stat st {};
    // stat follows links, so for a link the time recorded is that of its target.
    if (stat(szFileName, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    return ylib::bdb::meta_int_set(pDb, key, cbKey, static_cast<int32_t>(st.st_mtime));
}
