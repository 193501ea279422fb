/*
 * Moves a saved pgsql folder back into place. A note file gives the uuid of a volume; /@pgsql on
 * that volume is renamed to /@database/pgsql, then the service link is set and the note removed. A
 * failure before the last step leaves the note, so a later run can pick up again.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/steps/internal/pgsql_paths.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "zelk_service.h"

namespace {

using namespace updt::steps;

// Points the service at the folder and drops the note. The note goes only
// once the link is there: without either, the next run could no longer
// find the saved folder.
int LinkAndDropNote(const std::string &folder)
{
    if (ZELKServiceLinkSet(kPgSqlServiceId, folder.c_str()) != 0) {
        STEP_LOG("Failed to set pgsql link to %s", folder.c_str());
        return -1;
    }
    // A note that is already gone counts as removed.
    if (unlink(kPgSqlBkpNote) != 0 && errno != ENOENT) {
        STEP_LOG("Failed to remove %s, errno=%m", kPgSqlBkpNote);
        return -1;
    }
    return 0;
}

int RestoreSavedPgSql()
{
    char uuid[512] = "";
    char volume[256] = "";
    if (UPDTReadUuidFile(kPgSqlBkpNote, uuid, sizeof uuid) != 0 ||
        UPDTGetVolPathByUuid(uuid, volume, sizeof volume) != 0)
        return -1;
    const std::string saved = std::string(volume) + "/@pgsql";
    const std::string parent = std::string(volume) + "/@database";
    const std::string target = parent + "/pgsql";
    struct stat st {};
    // An absent folder may mean that an earlier run renamed it and stopped before linking, so the
    // link and note are still finished. lstat does not follow links, so a symbolic link named
    // @pgsql is not taken for the folder.
    if (lstat(saved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        STEP_LOG("Skip restore pgSQL, because not found [%s]", saved.c_str());
        return LinkAndDropNote(target);
    }
    STEP_LOG("Restore pgsql database...");
    // rename does not create the target's parent, so it must exist first.
    if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
        STEP_LOG("Can not restore pgSQL, failed to rename [%s] to [%s], errno=%m ", saved.c_str(),
                 target.c_str());
        return -1;
    }
    if (rename(saved.c_str(), target.c_str()) != 0) {
        STEP_LOG("Can not restore pgSQL, failed to rename [%s] to [%s], errno=%m ", saved.c_str(),
                 target.c_str());
        return -1;
    }
    return LinkAndDropNote(target);
}

}  // namespace

extern "C" int RenamePgSQL(void)
{
    const int result = RestoreSavedPgSql();
    STEP_LOG_ERR_EQ("RenamePgSQL", result);
    return result;
}
