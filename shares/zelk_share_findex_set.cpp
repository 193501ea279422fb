#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "core/internal/spawn.h"
#include "core/internal/tree_remove.h"
#include "shares/internal/findex_paths.h"
#include "shares/internal/index_support.h"
#include "shares/share_db.h"
#include "zelk_ea.h"
#include "zelk_index.h"
#include "zelk_share.h"

namespace {

// Removes what a build left in its private folder, then the folder.
void findex_db_build_folder_remove(int folderFd, const std::string &buildName, int buildFd)
{
    ::unlinkat(buildFd, ZELK_FINDEX_DB_NAME, 0);
    ::unlinkat(buildFd, ZELK_FINDEX_DB_NAME "-journal", 0);
    ::unlinkat(folderFd, buildName.c_str(), AT_REMOVEDIR);
}

// sqlite3 builds the database from the script on its standard input. The
// side folder is open to everyone, so sqlite3 never gets a path there that
// a planted link could redirect: it builds in a private folder of ours,
// reached through our descriptor, and the finished file is renamed into
// place. It counts as made only when sqlite3 exits 0 and leaves a regular
// file, which then gets the mode the daemon's users need.
bool findex_db_make(const std::string &dbPath)
{
    const std::string folder(zelk::findex::FolderOf(dbPath));
    // The folder is made when missing, and whatever stands at its name (or
    // at "@eaDir") that is not a folder of ours is set aside first.
    ylib::UniqueFd folderFd = zelk::findex::OpenIndexFolder(folder, true);
    if (!folderFd.Valid()) {
        YLOG_ERR("Failed to open %s (%m).", folder.c_str());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return false;
    }
    // A folder another user left at the name cannot be removed: set aside.
    if (::unlinkat(folderFd.Get(), ZELK_FINDEX_DB_NAME, 0) != 0 && errno != ENOENT &&
        !ylib::shared::SetAsideAt(folderFd.Get(), ZELK_FINDEX_DB_NAME))
        YLOG_ERR("Failed to remove %s (%m).", dbPath.c_str());
    ylib::UniqueFd sql(::open(ZELK_FINDEX_SQL, O_RDONLY | O_CLOEXEC));
    if (!sql.Valid()) {
        YLOG_ERR("Failed to open %s (%m).", ZELK_FINDEX_SQL);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return false;
    }
    std::string buildName;
    for (int n = 0; n < 100 && buildName.empty(); ++n) {
        std::string name = "." ZELK_FINDEX_DB_NAME ".build." + std::to_string(::getpid()) + "." +
                           std::to_string(n);
        if (::mkdirat(folderFd.Get(), name.c_str(), 0700) == 0)
            buildName = std::move(name);
        else if (errno != EEXIST)
            break;
    }
    if (buildName.empty()) {
        YLOG_ERR("Failed to make a build folder in %s (%m).", folder.c_str());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        return false;
    }
    // Inherited by sqlite3 (no close-on-exec): its path runs through it.
    ylib::UniqueFd buildFd(
        ::openat(folderFd.Get(), buildName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    struct stat st {};
    if (!buildFd.Valid() || ::fstat(buildFd.Get(), &st) != 0 || !ylib::PrivateFolder(st)) {
        YLOG_ERR("Failed to open the build folder in %s.", folder.c_str());
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        if (buildFd.Valid())
            findex_db_build_folder_remove(folderFd.Get(), buildName, buildFd.Get());
        return false;
    }
    const std::string buildPath =
        "/proc/self/fd/" + std::to_string(buildFd.Get()) + "/" ZELK_FINDEX_DB_NAME;
    ylib::spawn::Command cmd;
    cmd.argv = {ZELK_FINDEX_SQLITE, buildPath};
    cmd.setup.in = sql.Get();
    const int status = ylib::spawn::Run(cmd).Code(-1);
    bool made = false;
    if (status != 0) {
        YLOG_ERR("Failed to create %s, sqlite3 status %d.", dbPath.c_str(), status);
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
    } else {
        ylib::UniqueFd db(::openat(buildFd.Get(), ZELK_FINDEX_DB_NAME,
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        made = db.Valid() && ::fstat(db.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::fchmod(db.Get(), 0777) == 0 &&
               ::renameat(buildFd.Get(), ZELK_FINDEX_DB_NAME, folderFd.Get(), ZELK_FINDEX_DB_NAME) == 0;
        if (!made) {
            YLOG_ERR("Failed to create %s.", dbPath.c_str());
            YLIB_SET_ERR(YLIB_ERR_COMMAND);
        }
    }
    findex_db_build_folder_remove(folderFd.Get(), buildName, buildFd.Get());
    return made;
}

} // namespace

extern "C" int ZELKShareFIndexSet(int op, const char *szName)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    if (!zelk::index::SwitchOn(zelk::index::Switch::FileIndex)) {
        YLIB_SET_ERR(YLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    PZELKSHARE share = nullptr;
    if (ZELKShareGet(szName, &share) != 0) {
        ZELKShareFree(share);
        return -1;
    }
    const zelk::share::ShareBlock owner(share);
    if (zelk::share::OnUsbVolume(share->szPath) || zelk::share::OnSataVolume(share->szPath))
        return -1;
    char szDb[4096];
    if (ZELKShareFIndexDBPathGet(share->szName, szDb, sizeof szDb) < 0)
        return -1;
    const std::string db(szDb);
    if (op == 1) {
        if (!findex_db_make(db))
            return -1;
        ZELKFIndexAdd(share->szPath, nullptr, ZELK_FINDEX_REINDEX);
        ZELKFIndexNotify(share->szName, ZELK_FINDEX_NOTIFY_START);
        return 0;
    }
    char szQueue[4096];
    if (ZELKShareFIndexQueuePathGet(share->szName, szQueue, sizeof szQueue) < 0)
        return -1;
    const std::string queue(szQueue);
    // The daemon lets go of the share before its files go.
    ZELKFIndexNotify(share->szName, ZELK_FINDEX_NOTIFY_STOP);
    // The four files go through the side folder's descriptor, so a link
    // planted in place of the folder leads nowhere; one of them that is a
    // link goes as a link, one that is a folder with what it holds.
    ylib::UniqueFd folderFd = zelk::findex::OpenIndexFolder(zelk::findex::FolderOf(db), false);
    if (!folderFd.Valid())
        return 0;  // no folder, no files
    const std::string at = "/proc/self/fd/" + std::to_string(folderFd.Get()) + "/";
    const std::string dbName(zelk::findex::NameOf(db)), queueName(zelk::findex::NameOf(queue));
    for (const std::string &name : {dbName, dbName + "-journal", queueName, queueName + ".tmp"})
        (void)ylib::tree::RemoveTree((at + name).c_str());
    return 0;
}
