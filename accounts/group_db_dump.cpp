#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "accounts/internal/account_file.h"
#include "accounts/internal/db_tables.h"
#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/id_table.h"
#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"
#include "ylib_hash.h"
#include "zelk_group.h"
#include "zelk_user.h"

namespace {

namespace zu = zelk::user;

struct SzHashDeleter {
    void operator()(YLIBSZHASH *h) const { YLIBCSzHashFree(h); }
};
using SzHash = std::unique_ptr<YLIBSZHASH, SzHashDeleter>;

// A table loaded into a new hash; nullptr with the error state set.
SzHash load_group_table(PYLIBBDB table)
{
    PYLIBSZHASH raw = YLIBCSzHashAlloc(5120);
    if (raw == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    const int r = GroupDBLoadHash(table, &raw);
    SzHash hash(raw);
    if (r != 0)
        return nullptr;
    return hash;
}

// The index line, then the local groups in gid order (groups of one gid in
// the order of their records), each description beside its group.
int write_groups(PZELKGROUPDB pDb, zu::AccountTempFile &group, zu::AccountTempFile &desc)
{
    zu::AccountTempFile *const files[] = {&group, &desc};
    if (zu::OpenAccountFiles(files) != 0)
        return -1;
    const SzHash lines = load_group_table(pDb->pGRPName);
    const SzHash descs = lines ? load_group_table(pDb->pGRPDesc) : nullptr;
    if (!lines || !descs)
        return -1;
    const auto current =
        zu::GetCurrentId(pDb->pGRPGID, ZELK_GROUPDB_CURRENT_GID, ZELK_GROUPDB_CURRENT_GID_LEN);
    if (!current) {
        YLOG_ERR("YLIBCBdbGet() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    char index[64];
    std::snprintf(index, sizeof index, "#$%s$%d$\n", ZELK_GROUP_INDEX_TAG, *current);
    group.Write(index);
    const int r = zu::WalkIdTable(pDb->pGRPGID, [&](const std::string &key) {
        if (zu::AccountNameType(key.c_str()) != ZELK_USER_TYPE_LOCAL)
            return 0;
        const char *line = YLIBCSzHashGetValue(lines.get(), key.c_str());
        if (line == nullptr) {
            YLOG_ERR("YLIBCSzHashGetValue(%s) failed", key.c_str());
            YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
            return -1;
        }
        group.Write(std::string(line) + "\n");
        if (const char *text = YLIBCSzHashGetValue(descs.get(), key.c_str()))
            desc.Write(std::string(text) + "\n");
        return 0;
    });
    if (r != 0)
        return -1;
    if (zu::FinishAccountFiles(files) != 0)
        return -1;
    zu::KeepTimeApartFromTable(fileno(group.Stream()), pDb->pGRPName, group.TempPath());
    zu::KeepTimeApartFromTable(fileno(desc.Stream()), pDb->pGRPDesc, desc.TempPath());
    return 0;
}

}  // namespace

extern "C" int ZELKGroupDBDump(PZELKGROUPDB pDb)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || pDb->pGRPGID == nullptr ||
        pDb->pGRPDesc == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Written as the account files are: the old owner and mode (never
    // writable by others), or root 0644.
    zu::AccountTempFile group(ZELK_GROUP_FILE, zelk::group::kGroupTemp, zu::FileKind::Public);
    zu::AccountTempFile desc(ZELK_GROUP_DESC_FILE, zelk::group::kGroupDescTemp,
                             zu::FileKind::Public);
    if (write_groups(pDb, group, desc) != 0) {
        // The live files stay as they were; the tables hold a change they
        // never got, so the next open rebuilds from them.
        group.Close();
        desc.Close();
        GROUPIRemoveTempFiles();
        zelk::group::MarkGroupDbForRebuild(pDb);
        return -1;
    }
    if (GROUPIRenameTempFiles() != 0) {
        YLOG_ERR("GROUPIRenameTempFiles() failed!! errno=%d/%m", errno);
        GROUPIRemoveTempFiles();
        zelk::group::MarkGroupDbForRebuild(pDb);
        return -1;
    }
    if (GROUPIRemoveTempFiles() != 0) {
        YLOG_ERR("GROUPIRemoveTempFiles() failed!! errno=%d/%m", errno);
        return -1;
    }
    // The streams now belong to the new files: their times are recorded, so
    // that this dump does not make the next open rebuild.
    if (GroupDbConfSyncTimeSet(pDb, group.Stream(), desc.Stream()) != 0) {
        YLOG_ERR("GroupDbConfSyncTimeSet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}
