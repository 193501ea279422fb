// What the user and the group databases do alike with their set of tables:
// a temporary base is built and then renamed over the live files, a table
// set is reopened so that a build reaches its files, staleness is judged on
// the open tables and on the text files they cache.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

#include "accounts/internal/db_table.h"
#include "ylib_bdb.h"
#include "core/internal/log.h"

namespace zelk::user {

// One table of a handle: where its pointer lives, its file suffix and
// whether a key may hold several values.
struct TableSlot {
    PYLIBBDB *slot;
    const char *suffix;
    bool dup;
};

// The slots of a handle from its table list (member pointer, suffix, dup).
template <class Db, class Spec, size_t N>
std::array<TableSlot, N> SlotsOf(Db *db, const Spec (&specs)[N])
{
    std::array<TableSlot, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = {&(db->*specs[i].member), specs[i].suffix, specs[i].dup};
    return out;
}

// Removes the table files of a base (a failed or abandoned build).
void RemoveTableFilesOf(std::span<const TableSlot> tables, const std::string &base);

// Closes every table (so all cached pages reach the files) and opens them
// again read-write. false when one does not reopen (logged).
bool ReopenTables(std::span<const TableSlot> tables, const char *base);

// Renames each table file of the temporary base over the live file of the
// same suffix, in order, as root. 0; -1 with 0x0300 (EACCES) or 0x2800 at
// the first failure, the files renamed so far staying in place.
int RenameTables(std::span<const TableSlot> tables, const char *tempBase, const char *liveBase);

// Sets every open table's sync time to 0 so that the next open rebuilds
// the database from its files; used after a change that left the tables
// and the files apart.
void MarkTablesForRebuild(std::span<const TableSlot> tables);

// Gives the file about to replace a source of the table (open as fd) a
// modification time other than the one the table recorded for the source,
// when both fall in the same second: a dump killed after the replacement,
// before it could record the new time, then leaves tables the next open
// sees as out of date, however quickly the dumps follow each other. The
// dump's end records the time the file got. A failure is only logged.
void KeepTimeApartFromTable(int fd, PYLIBBDB table, const char *what);

// A text file and the table whose sync time records it.
struct SourceTable {
    const char *path;
    PYLIBBDB table;
};

// Rebuilds (rebuild(), logged as rebuildName on failure, then the old
// tables are marked replaced) or reopens (reopen()) when a table is
// damaged, untrusted or replaced, or a source changed since the build.
// 0 up to date, 1 rebuilt or reopened, -1.
int CheckAndRebuildTables(std::span<const TableSlot> tables, std::span<const SourceTable> sources,
                          const std::function<int()> &rebuild, const char *rebuildName,
                          const std::function<int()> &reopen);

// Opens the tables of a base into a new handle and, when some were missing
// or new, builds them and writes the build out. The caller's handle is
// replaced only on success; a half-built temporary base is removed.
// 0 opened, 1 built, -1.
template <class Db, class Spec, size_t N, class Close>
int OpenAndBuildTables(Db **ppDb, const char *base, const char *liveBase,
                       const Spec (&specs)[N], int (*tablesOpen)(Db **, const char *),
                       int (*build)(Db *), Close close)
{
    Db *db = nullptr;
    const int r = tablesOpen(&db, base);
    if (r < 0)
        return -1;
    if (r == 1) {
        const auto slots = SlotsOf(db, specs);
        if (build(db) != 0 || !ReopenTables(slots, base)) {
            close(db);
            if (std::string_view(base) != liveBase)
                RemoveTableFilesOf(slots, base);
            return -1;
        }
    }
    close(*ppDb);
    *ppDb = db;
    return r;
}

// Removes the table files of temporary bases (tempStem "." pid suffix)
// whose builder is gone: a rebuild that was killed leaves them behind.
void RemoveDeadBuilds(const char *tempStem, std::span<const char *const> suffixes);

// Builds the database afresh under a temporary base of this process
// (tempStem "." pid) and renames its tables over the live ones; tables
// that were not renamed are removed. 0; -1 (0x0900 when the build failed,
// or RenameTables' code).
template <class Db, class Spec, size_t N, class Close>
int RebuildTables(const char *tempStem, const char *liveBase, const Spec (&specs)[N],
                  int (*openAndBuild)(Db **, const char *), Close close)
{
    std::array<const char *, N> suffixes{};
    for (size_t i = 0; i < N; ++i)
        suffixes[i] = specs[i].suffix;
    RemoveDeadBuilds(tempStem, suffixes);
    const std::string base = std::string(tempStem) + "." + std::to_string(getpid());
    Db *tmp = nullptr;
    if (openAndBuild(&tmp, base.c_str()) < 0) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const auto slots = SlotsOf(tmp, specs);
    const int result = RenameTables(slots, base.c_str(), liveBase);
    close(tmp);
    if (result != 0)
        RemoveTableFilesOf(slots, base);
    return result;
}

}  // namespace zelk::user
