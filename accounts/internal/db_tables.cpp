/*
 * Keeps a set of database tables in step with the text files they cache. CheckAndRebuildTables
 * judges first the open tables, then their sources, and calls the rebuild or reopen function it
 * was given. The other functions are steps of such a build: clearing out dead temporary files,
 * reopening tables so their pages reach the disk files, and renaming them over the live ones.
 * MarkTablesForRebuild and KeepTimeApartFromTable work through the stored sync time, so that a
 * later open notices tables that no longer match.
 */
#include "accounts/internal/db_tables.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "core/internal/shared_folder.h"
#include "core/internal/source_stamp.h"

namespace zelk::user {

void RemoveDeadBuilds(const char *tempStem, std::span<const char *const> suffixes)
{
    // Splits the stem into folder and name prefix: "/a/b" gives "/a" and "b", while "/b" gives "/"
    // rather than an empty folder. The stem must contain a slash.
    const std::string_view stem(tempStem);
    const std::size_t slash = stem.find_last_of('/');
    const std::string folder(slash == 0 ? std::string_view("/") : stem.substr(0, slash));
    ylib::shared::RemoveDeadTemporaries(folder, stem.substr(slash + 1),
                                        [suffixes](std::string_view rest) {
                                            for (const char *suffix : suffixes) {
                                                // The suffix's own "." joins the pid.
                                                if (rest == std::string_view(suffix).substr(1))
                                                    return true;
                                            }
                                            return false;
                                        });
}

void RemoveTableFilesOf(std::span<const TableSlot> tables, const std::string &base)
{
    for (const auto &t : tables)
        unlink((base + t.suffix).c_str());
}

bool ReopenTables(std::span<const TableSlot> tables, const char *base)
{
    // A failure does not stop the loop: the remaining tables are still closed and reopened, and
    // the result reports it at the end.
    bool ok = true;
    for (const auto &t : tables) {
        PYLIBBDB &slot = *t.slot;
        if (slot != nullptr && YLIBCBdbClose(slot) != 0)
            ok = false;
        // Cleared before the open, so the slot never keeps a pointer to a closed table.
        slot = nullptr;
        const std::string path = std::string(base) + t.suffix;
        slot = YLIBCBdbOpen(path.c_str(), O_RDWR, t.dup ? 1 : 0);
        if (slot == nullptr) {
            YLOG_ERR("YLIBCBdbOpen [%s] failed. zelkerr=0x%04X", path.c_str(), YLIBCErrorGetCode());
            ok = false;
        }
    }
    return ok;
}

int RenameTables(std::span<const TableSlot> tables, const char *tempBase, const char *liveBase)
{
    // The live names belong to root.
    const RootEuid asRoot;
    for (const auto &t : tables) {
        const std::string from = std::string(tempBase) + t.suffix;
        const std::string to = std::string(liveBase) + t.suffix;
        // Anything but a file at a live name (another user's folder there
        // would refuse every rename) is set aside first.
        if (ylib::SyncAndRenameIntoPlace(from.c_str(), to.c_str(), ylib::AtTarget::SetAside) != 0) {
            // Saved at once, since logging and setting the error state may change errno before it
            // is examined.
            const int err = errno;
            YLOG_ERR("rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), err);
            YLIB_SET_ERR(err == EACCES ? YLIB_ERR_PERMISSION : YLIB_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}

void MarkTablesForRebuild(std::span<const TableSlot> tables)
{
    // Slots without a table are skipped, and a mark that fails is only logged so the others are
    // still set.
    for (const auto &t : tables) {
        PYLIBBDB table = *t.slot;
        if (table != nullptr && YLIBCBdbConfSyncTimeSet(table, 0) != 0)
            YLOG_ERR("YLIBCBdbConfSyncTimeSet(%s) failed. zelkerr=0x%04X", t.suffix,
                     YLIBCErrorGetCode());
    }
}

void KeepTimeApartFromTable(int fd, PYLIBBDB table, const char *what)
{
    // Continues only if the table regards the file's time as the one it recorded; a differing time
    // already shows the change, and a failed check leaves the file alone.
    struct stat st {};
    if (table == nullptr || fstat(fd, &st) != 0 || YLIBCBdbIsNeedToRebuild(table, st.st_mtime) != 0)
        return;
    // Moves the modification time one second on and leaves the access time as it is: a file at
    // second 1000, with 1000 recorded, gets 1001.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtime + 1, 0}};
    if (futimens(fd, times) != 0)
        YLOG_ERR("futimens(%s) failed, errno=%m", what);
}

namespace {

// The first table that is not current decides; an unreadable mark is an
// error, a replaced file means reopen, a damaged or untrusted one rebuild.
TableState tables_state(std::span<const TableSlot> tables)
{
    for (const auto &t : tables) {
        const TableState s = CheckOpenTable(*t.slot);
        if (s != TableState::Current)
            return s;
    }
    return TableState::Current;
}

// The sources against the times stored when the tables were built.
TableState sources_state(std::span<const SourceTable> sources)
{
    for (const auto &s : sources) {
        struct stat st {};
        if (stat(s.path, &st) != 0) {
            YLIB_SET_ERR(StatErrorCode(errno));
            return TableState::Error;
        }
        // A negative answer means the comparison itself failed, which must not be taken for a
        // changed source and start a rebuild.
        const int r = ylib::bdb::SourceChanged(s.table, st);
        if (r < 0)
            return TableState::Error;
        if (r == 1)
            return TableState::Rebuild;
    }
    return TableState::Current;
}

}  // namespace

int CheckAndRebuildTables(std::span<const TableSlot> tables, std::span<const SourceTable> sources,
                          const std::function<int()> &rebuild, const char *rebuildName,
                          const std::function<int()> &reopen)
{
    // Sources are compared only once all tables are current, because the comparison reads the
    // times stored in those tables.
    TableState s = tables_state(tables);
    if (s == TableState::Current)
        s = sources_state(sources);
    if (s == TableState::Error)
        return -1;
    if (s == TableState::Current)
        return 0;
    // A state that asks only for a reopen skips this block: the files were already replaced, and
    // building them again would gain nothing.
    if (s == TableState::Rebuild) {
        if (rebuild() != 0) {
            YLOG_ERR("%s failed, zelkerr=0x%04X", rebuildName, YLIBCErrorGetCode());
            return -1;
        }
        // The tables still open here are the replaced files: whoever else
        // holds them reopens.
        for (const auto &t : tables)
            if (YLIBCBdbDeprecatedSet(*t.slot, 1) != 0)
                return -1;
    }
    // Any non-negative result of reopen becomes 1, which tells the caller that the tables were
    // exchanged.
    return reopen() < 0 ? -1 : 1;
}

}  // namespace zelk::user
