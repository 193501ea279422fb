#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <sys/stat.h>

#include "core/internal/log.h"
#include "zelk_group.h"

namespace {

// A stream of the caller's, or one opened here and closed at the end.
class GroupSourceStream {
public:
    GroupSourceStream(FILE *given, const char *path)
        : fp_(given != nullptr ? given : std::fopen(path, "re")), owned_(given == nullptr) {}
    ~GroupSourceStream()
    {
        if (owned_ && fp_ != nullptr)
            std::fclose(fp_);
    }
    GroupSourceStream(const GroupSourceStream &) = delete;
    GroupSourceStream &operator=(const GroupSourceStream &) = delete;
    FILE *Get() const { return fp_; }

private:
    FILE *fp_;
    bool owned_;
};

// The file's modification time into each table; false with the error set.
bool store_sync_time(FILE *fp, const char *path, PYLIBBDB first, PYLIBBDB second)
{
    struct stat st {};
    if (fstat(fileno(fp), &st) != 0) {
        YLOG_ERR("stat [%s] failed!! errno=%d/%m", path, errno);
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return false;
    }
    for (PYLIBBDB table : {first, second}) {
        if (table != nullptr && YLIBCBdbConfSyncTimeSet(table, st.st_mtime) != 0) {
            YLOG_ERR("YLIBCBdbConfSyncTimeSet() failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int GroupDbConfSyncTimeSet(PZELKGROUPDB pDb, FILE *fpGroup, FILE *fpDesc)
{
    if (pDb == nullptr || pDb->pGRPName == nullptr || pDb->pGRPGID == nullptr ||
        pDb->pGRPDesc == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const GroupSourceStream group(fpGroup, ZELK_GROUP_FILE);
    const GroupSourceStream desc(fpDesc, ZELK_GROUP_DESC_FILE);
    if (group.Get() == nullptr || desc.Get() == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    if (!store_sync_time(group.Get(), ZELK_GROUP_FILE, pDb->pGRPGID, pDb->pGRPName) ||
        !store_sync_time(desc.Get(), ZELK_GROUP_DESC_FILE, pDb->pGRPDesc, nullptr))
        return -1;
    return 0;
}
