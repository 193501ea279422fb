/*
 * Copies the named files into szFolder with one run of /bin/cp each. The first failure ends the
 * loop and its code is returned; files copied before it stay in the folder.
 */
#include "core/internal/log.h"
#include "updater/internal/patch_files.h"
#include "updater/internal/program_run.h"
#include "updt_archive.h"

extern "C" int UPDTCopyPatchFiles(int nFiles, const char *szNames, const char *szFolder)
{
    if (szNames == nullptr || szFolder == nullptr) {
        YLOG_ERR("bad parameters");
        return -1;
    }
    // The names are relative to the current directory, the patch directory.
    for (const std::string &name : updt::PatchFileNames(nFiles, szNames)) {
        // The "--" ends the options, so a name that begins with a dash is still taken as a file.
        const int rc = updt::RunProgram({"/bin/cp", "-f", "--", name, szFolder});
        if (rc != 0) {
            YLOG_ERR("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d", name.c_str(),
                     szFolder, rc);
            return rc;
        }
    }
    return 0;
}
