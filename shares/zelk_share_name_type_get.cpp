#include <initializer_list>
#include <cstring>

#include "core/internal/error_keep.h"
#include "shares/internal/share_support.h"
#include "ylib_info.h"
#include "zelk_share.h"

namespace {

bool NameTypeHasPrefix(const char *szName, const char *szPrefix)
{
    return std::strncmp(szName, szPrefix, std::strlen(szPrefix)) == 0;
}

bool NameTypeIsReserved(const char *szName)
{
    for (const char *word : {"home", "homes", "printers", "global", "lost+found", ".", ".."})
        if (std::strcmp(szName, word) == 0)
            return true;
    // "@" is taken by group entries and the map's own names, but a name
    // wrapped in "@" (first byte, and the last "@" as the final byte) is not.
    const char *first = std::strchr(szName, '@');
    if (first == nullptr)
        return false;
    const bool wrapped = szName[0] == '@' && std::strrchr(szName, '@') == szName + std::strlen(szName) - 1;
    return !wrapped;
}

bool NameTypeIsService(const char *szName)
{
    using zelk::share_support::Key;
    using zelk::share_support::Yes;
    if (std::strcmp(szName, "web") == 0)
        return Yes(Key::Web);
    if (std::strcmp(szName, "music") == 0)
        return Yes(Key::MediaService) || Yes(Key::Itunes);
    if (std::strcmp(szName, "video") == 0)
        return Yes(Key::MediaService);
    if (std::strcmp(szName, "photo") == 0)
        return Yes(Key::Photo);
    if (std::strcmp(szName, "NetBackup") == 0)
        return Yes(Key::NetBackup);
    if (std::strcmp(szName, "surveillance") == 0)
        return Yes(Key::Surveillance);
    return false;
}

} // namespace

int ZELKShareNameTypeGet(const char *szName)
{
    if (szName == nullptr)
        return -1;
    if (NameTypeHasPrefix(szName, "satashare") || std::strcmp(szName, "satabackup") == 0)
        return ZELK_SHARE_NAME_SATA | ZELK_SHARE_NAME_RESERVED;
    if (NameTypeHasPrefix(szName, "usbshare") || std::strcmp(szName, "usbbackup") == 0)
        return ZELK_SHARE_NAME_USB | ZELK_SHARE_NAME_RESERVED;
    int maxDisks;
    {
        ylib::ErrorStateKeeper keep; // a missing "maxdisks" is a board without slots
        maxDisks = YLIBCINFOGetMaxDisks();
    }
    // A board without internal disk slots keeps every share on an external disk.
    if (maxDisks == 0)
        return ZELK_SHARE_NAME_USB;
    if (NameTypeIsReserved(szName))
        return ZELK_SHARE_NAME_RESERVED;
    if (NameTypeIsService(szName))
        return ZELK_SHARE_NAME_SERVICE;
    return ZELK_SHARE_NAME_ORDINARY;
}
