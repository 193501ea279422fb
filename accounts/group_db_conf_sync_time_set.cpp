/*
 * Records in the tables how their source files looked, so that a later check can tell whether a
 * file has changed since. Looking and storing are separate steps because a build must look before
 * it reads and store after it has finished. GroupDbConfSyncTimeSet does both at once, for a caller
 * whose tables and files already agree.
 */
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <sys/stat.h>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

namespace {

// The look into each table; false with the error set.
bool store_look(const ylib::bdb::SourceLook &look, PYLIBBDB first, PYLIBBDB second)
{
    // A null entry is skipped, which lets the same helper serve one table or two.
    for (PYLIBBDB table : {first, second}) {
        if (table != nullptr && ylib::bdb::StoreSourceLook(table, look) != 0) {
            YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
            return false;
        }
    }
    return true;
}

bool look_at(const char *path, FILE *fp, ylib::bdb::SourceLook &look)
{
    // A stream of the caller's is the dump's own file, written under the
    // writers' lock.
    const bool ok = fp != nullptr ? ylib::bdb::LookAtOwnWrite(fileno(fp), look)
                                  : ylib::bdb::LookAtSource(path, look);
    if (!ok) {
        // Saved before the log call, which may change errno; the ENOENT test below depends on it.
        const int err = errno;
        YLOG_ERR("stat [%s] failed!! errno=%d/%m", path, err);
        // A source that is not there is one that cannot be opened.
        if (fp == nullptr && err == ENOENT)
            YLIB_SET_ERR(YLIB_ERR_OPEN);
    }
    return ok;
}

}  // namespace

namespace zelk::group {

// Stops at the first file that fails, so after false the looks may be half filled and must not be
// stored.
bool LookAtGroupSources(GroupSourceLooks &looks)
{
    return look_at(ZELK_GROUP_FILE, nullptr, looks.group) &&
           look_at(ZELK_GROUP_DESC_FILE, nullptr, looks.desc);
}

int StoreGroupSourceLooks(PZELKGROUPDB pDb, const GroupSourceLooks &looks)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || pDb->pGRPGID == nullptr ||
        pDb->pGRPDesc == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The name table, which ZELKGroupDBCheckAndRebuild compares with the group file, comes after
    // the gid table: if the gid table fails, the name table keeps its old look.
    return store_look(looks.group, pDb->pGRPGID, pDb->pGRPName) &&
                   store_look(looks.desc, pDb->pGRPDesc, nullptr)
               ? 0
               : -1;
}

}  // namespace zelk::group

extern "C" int GroupDbConfSyncTimeSet(PZELKGROUPDB pDb, FILE *fpGroup, FILE *fpDesc)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || pDb->pGRPGID == nullptr ||
        pDb->pGRPDesc == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Both files are looked at before either look is stored, so a missing file leaves the recorded
    // looks as they were. Each stream may be null on its own, and its path is used instead.
    zelk::group::GroupSourceLooks looks;
    if (!look_at(ZELK_GROUP_FILE, fpGroup, looks.group) ||
        !look_at(ZELK_GROUP_DESC_FILE, fpDesc, looks.desc))
        return -1;
    return zelk::group::StoreGroupSourceLooks(pDb, looks);
}
