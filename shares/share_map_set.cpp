/*
 * Copies a share's smb.conf section into the share map, for shares on USB or SATA volumes and
 * names that use the map. Without an identifier the data lies under the share name. With one, the
 * data lies under the identifier and the name's section points to it through "guid". A rename must
 * already be in smb.conf, because the section is read there under the new name, while the map is
 * still searched under the old one.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "shares/internal/share_map.h"
#include "ylib_file.h"
#include "zelk_share.h"

namespace {

using zelk::share::kShareMapLine;
using zelk::share::SzHash;

bool map_put_value(SzHash &hash, const char *szKey, const char *szValue)
{
    return ylib::WithBlockAddress(
               hash, [&](PYLIBSZHASH *pp) { return YLIBCSzHashSetValue(pp, szKey, szValue); }) >= 0;
}

bool set_map_section(const char *szSection, const char *szNewName, SzHash &hash)
{
    const int r = YLIBCFileSetSection(ZELK_SHARE_MAP_FILE, szSection, szNewName, hash.get(),
                                      kShareMapLine);
    if (r != 1) {
        YLOG_ERR("Failed to set section on %s:[%s], ret=%d, zelkerr=0x%04X", ZELK_SHARE_MAP_FILE,
                 szSection, r, YLIBCErrorGetCode());
        // A 0 from the call gets its own error code; a negative result keeps the error the call
        // left.
        if (r == 0)
            YLIB_SET_ERR(YLIB_ERR_SECTION);
        return false;
    }
    return true;
}

// A section written anew: an empty header of that name left behind is
// dropped first, so the new pairs are not refused as "already there".
bool add_map_section(const char *szSection, SzHash &hash)
{
    (void)YLIBCFileRemoveSection(ZELK_SHARE_MAP_FILE, szSection);
    const int r = YLIBCFileAddSection(ZELK_SHARE_MAP_FILE, szSection, hash.get(), kShareMapLine);
    if (r != 1) {
        YLOG_ERR("Failed to add section on /usr/zelk/etc/share_right.map:[%s], ret=%d, "
                 "zelkerr=0x%04X",
                 szSection, r, YLIBCErrorGetCode());
        if (r == 0)
            YLIB_SET_ERR(YLIB_ERR_SECTION);
        return false;
    }
    return true;
}

bool create_share_map()
{
    if (YLIBCFileExist(ZELK_SHARE_MAP_FILE) == 1)
        return true;
    // Made whole or not at all; another writer may have made it meanwhile.
    if (ylib::CreateNewFile(ZELK_SHARE_MAP_FILE, "") == 0 ||
        YLIBCFileExist(ZELK_SHARE_MAP_FILE) == 1)
        return true;
    YLOG_ERR("Failed to create /usr/zelk/etc/share_right.map, errno=%m");
    YLIB_SET_ERR(YLIB_ERR_OPEN);
    return false;
}

}  // namespace

extern "C" int ZELKShareMapSet(const char *szName, const ZELKSHARE *pShare, const char *szGuid)
{
    using namespace zelk::share;
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Set only for a real rename: szName "a" with a record named "b" gives "b", while an equal or
    // missing name gives null, which leaves the section's name alone.
    const char *newName = pShare != nullptr && pShare->szName != nullptr &&
                                  std::strcmp(pShare->szName, szName) != 0
                              ? pShare->szName
                              : nullptr;
    bool indexed = pShare != nullptr && (pShare->flags & ZELKSHARE_FLAG_MEDIAINDEX) != 0;
    const char *sectionName = newName != nullptr ? newName : szName;
    // The record's path is the one its section was just written with: a
    // share of an internal volume that keeps no map entry is known without
    // reading the whole configuration for it.
    if (pShare != nullptr && pShare->szPath != nullptr && !OnUsbVolume(pShare->szPath) &&
        !OnSataVolume(pShare->szPath) && BlShareNameUsesMap(szName, nullptr) == 0)
        return 0;

    SzHash hash;
    const int got = ReadSection(ZELK_SMB_CONF, sectionName, hash);
    // The hash is tested before the count, so a failed allocation is not reported as a section not
    // found.
    if (!hash) {
        YLOG_ERR("Failed to allocate hash, errno=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    if (got <= 0) {
        YLOG_ERR("Failed to get %s from /usr/zelk/etc/smb.conf, ret=%d, errno=0x%04X", sectionName,
                 got, YLIBCErrorGetCode());
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (!map_put_value(hash, "display name", sectionName))
        return -1;
    const char *path = YLIBCSzHashGetValue(hash.get(), "path");
    // Decided again from the path in smb.conf, since the early exit above needs a record with a
    // path and is skipped without one.
    const bool external = OnUsbVolume(path) || OnSataVolume(path);
    if (!external && BlShareNameUsesMap(szName, nullptr) == 0)
        return 0;
    if (!create_share_map())
        return -1;

    // The caller's identifier wins. Without one, an external share keeps the identifier its own
    // map section already holds, so an update does not cut the link to its data.
    std::string guid = szGuid != nullptr ? szGuid : "";
    if (external && guid.empty()) {
        SzHash own;
        if (ReadSection(ZELK_SHARE_MAP_FILE, szName, own) > 0) {
            if (const char *g = YLIBCSzHashGetValue(own.get(), "guid"))
                guid = g;
        }
    }
    // The section that holds the data: the identifier's when there is one, otherwise the one under
    // the old name.
    const char *looked = guid.empty() ? szName : guid.c_str();
    SzHash old;
    const int had = ReadSection(ZELK_SHARE_MAP_FILE, looked, old);
    if (had < 0) {
        YLOG_ERR("Failed to get section[%s] from /usr/zelk/etc/share_right.map, zelkerr=0x%04X",
                 looked, YLIBCErrorGetCode());
        return -1;
    }
    // The media-index mark survives a change that does not carry it.
    const char *mark = had > 0 ? YLIBCSzHashGetValue(old.get(), "indexed") : nullptr;
    if (mark != nullptr && std::strcmp(mark, "yes") == 0)
        indexed = true;
    if (indexed && !map_put_value(hash, "indexed", "yes"))
        return -1;

    // The share name's own section when it only points at a disk's: what
    // it held before, and the identifier.
    SzHash idHash;
    // Starting from the section's present content keeps its other pairs when it is written back
    // with the identifier.
    if (!guid.empty()) {
        if (ReadSection(ZELK_SHARE_MAP_FILE, szName, idHash) < 0)
            return -1;
        if (!map_put_value(idHash, "guid", guid.c_str()))
            return -1;
    }
    // When the identifier equals the share name, one section serves as both and no pointer is
    // written.
    const bool byIdentifier = !guid.empty() && guid != szName;
    if (had > 0) {
        // Clears the new name first, so the section renamed to it below does not meet an older
        // one.
        if (newName != nullptr)
            (void)YLIBCFileRemoveSection(ZELK_SHARE_MAP_FILE, newName);
        if (!byIdentifier)
            return set_map_section(szName, newName, hash) ? 0 : -1;
        if (!set_map_section(guid.c_str(), nullptr, hash))
            return -1;
        // For example, renaming "usb1" to "disk" with identifier "G1" rewrites [G1] with display
        // name "disk", then turns [usb1] into [disk] with guid G1. If [usb1] is not there, [disk]
        // is added instead.
        SzHash own;
        if (ReadSection(ZELK_SHARE_MAP_FILE, szName, own) > 0)
            return set_map_section(szName, newName, idHash) ? 0 : -1;
        return add_map_section(sectionName, idHash) ? 0 : -1;
    }
    // The data goes in before the pointer, so a failure between the two leaves no pointer to a
    // section that was never written.
    const char *target = guid.empty() ? sectionName : guid.c_str();
    if (!add_map_section(target, hash))
        return -1;
    if (!guid.empty() && guid != sectionName && !add_map_section(sectionName, idHash))
        return -1;
    return 0;
}
