/*
 * Looks up the sync time kept for one source file, under a key built from the file's name.
 * *ptimeSync is written only after a successful read, so a failure leaves it as it was.
 */
#include "core/internal/bdb_file_sync.h"
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbFileSyncTimeGet(PYLIBBDB pDb, const char *szFileName, time_t *ptimeSync)
{
    YLIB_CHECK_ARG(((void *)0) != pDb, -1);
    YLIB_CHECK_ARG(((void *)0) != szFileName, -1);
    YLIB_CHECK_ARG(NULL != ptimeSync, -1);
    char key[YLIB_BDB_KEY_FILE_SYNC_MAX];
    const size_t cbKey = ylib::bdb::file_sync_key(szFileName, key);
    if (cbKey == 0)
        return -1;
    int32_t stored = 0;
    if (ylib::bdb::meta_int_get(pDb, key, cbKey, &stored) != 0)
        return -1;
    *ptimeSync = stored;
    return 0;
}
