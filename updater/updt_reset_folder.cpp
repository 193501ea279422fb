/*
 * Empties a folder by removing it and creating it again, missing parents included. The result is
 * that of mkdir alone.
 */
#include "core/internal/log.h"
#include "updater/internal/program_run.h"
#include "updt_archive.h"

extern "C" int UPDTResetFolder(const char *szFolder)
{
    if (szFolder == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    // A failure here does not end the call: "mkdir -p" accepts an existing folder, so 0 means that
    // the folder is there, not that it is empty.
    const int rcClear = updt::RunProgram({"/bin/rm", "-rf", "--", szFolder});
    if (rcClear != 0)
        YLOG_ERR("fail to clear zelk boot folder (%s). WEXITSTATUS()=%d", szFolder, rcClear);
    const int rcMake = updt::RunProgram({"/bin/mkdir", "-p", "--", szFolder});
    if (rcMake != 0) {
        YLOG_ERR("fail to create zelk boot folder (%s). WEXITSTATUS()=%d", szFolder, rcMake);
        return rcMake;
    }
    return 0;
}
