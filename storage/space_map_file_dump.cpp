#include "zelk_space.h"

#include "core/internal/defaults_file.h"
#include "core/internal/log.h"

namespace {

// The spaces of the running system and their meta records appended; their
// number, -1.
int MapDumpCollect(SPACE_INFO **ppSpaces, SPACE_META **ppMetas)
{
    int total = 0;
    // A tool that did not answer must not turn a RAID system's map into a
    // plain one.
    const std::optional<bool> raid = ylib::info::SupportsRaid();
    if (!raid) {
        YLOG_ERR("Failed to learn whether the system supports RAID");
        return -1;
    }
    if (!*raid) {
        const int plain = SpaceNoRaidSpaceGet(ppSpaces);
        if (plain < 0) {
            YLOG_ERR("Failed to get the space of the data partition");
            return -1;
        }
        total += plain;
    }
    const int arrays = SpaceRaidSpacesGet(ppSpaces, ppMetas);
    if (arrays < 0) {
        YLOG_ERR("Failed to get the spaces of the RAID arrays");
        return -1;
    }
    return total + arrays;
}

} // namespace

extern "C" int ZELKSpaceMapFileDump(void)
{
    SPACE_INFO *spaces = nullptr;
    SPACE_META *metas = nullptr;
    int result = MapDumpCollect(&spaces, &metas);
    if (result >= 0 && SpaceMapFilesWrite(spaces, metas) != 0) {
        YLOG_ERR("Failed to write the space map");
        result = -1;
    }
    ZELKSpaceInfoListFree(spaces);
    SpaceMetaListFree(metas);
    return result;
}
