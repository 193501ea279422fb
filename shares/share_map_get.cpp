/*
 * Rebuilds a share from its entry in the share map. A section holding a "guid" is followed to the
 * section of that name, and the share is built from the one with the data. The result is 1 for a
 * share found, 2 when a share of that name already exists, 0 for no entry and -1 on failure.
 */
#include "core/internal/log.h"
#include "shares/internal/share_map.h"
#include "ylib_file.h"
#include "zelk_share.h"

namespace {

// A "guid" section never points on to another one; a map whose entries do
// is damaged, and the walk stops instead of going round.
constexpr int kMaxGuidHops = 4;

int share_map_get(const char *szKey, PZELKSHARE *ppShare, int hops)
{
    using namespace zelk::share;
    if (YLIBCFileExist(ZELK_SHARE_MAP_FILE) != 1)
        return 0;
    SzHash section;
    const int n = ReadSection(ZELK_SHARE_MAP_FILE, szKey, section);
    if (n < 0) {
        YLOG_ERR("Failed to get %s from /usr/zelk/etc/share_right.map, errno=0x%04X", szKey,
                 YLIBCErrorGetCode());
        return -1;
    }
    if (n == 0)
        return 0;
    if (const char *guid = YLIBCSzHashGetValue(section.get(), "guid")) {
        // hops starts at 0, so four pointers are followed and five sections read at most; a "guid"
        // in the fifth is refused.
        if (hops >= kMaxGuidHops) {
            YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
            return -1;
        }
        return share_map_get(guid, ppShare, hops + 1);
    }
    const char *name = YLIBCSzHashGetValue(section.get(), "display name");
    if (name == nullptr)
        return 0;
    PZELKSHARE share = ShareAllocFromConf(name, section.get());
    if (share == nullptr) {
        YLOG_ERR("Failed to ShareAllocFromConf(%s), zelkerr=0x%04X", name, YLIBCErrorGetCode());
        return -1;
    }
    *ppShare = share;
    PZELKSHARE stored = nullptr;
    const bool exists = ZELKShareGet(name, &stored) == 0;
    ZELKShareFree(stored);
    // *ppShare is already set here, so the caller receives a share with 2 as well as with 1.
    if (exists) {
        YLIB_SET_ERR(ZELK_ERR_SHARE_EXISTS);
        return 2;
    }
    return 1;
}

}  // namespace

extern "C" int ZELKShareMapGet(const char *szKey, PZELKSHARE *ppShare)
{
    if (szKey == nullptr || szKey[0] == '\0' || ppShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return share_map_get(szKey, ppShare, 0);
}
