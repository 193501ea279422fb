#include <cstring>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/lvm_group_path.h"
#include "storage/internal/tool_run.h"
#include "zelk_pool_meta.h"
#include "zelk_space.h"

extern "C" int ZELKSpacePoolLVDelete(const char *szPoolPath, const char *szLV)
{
    if (szPoolPath == nullptr || szLV == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *slash = std::strrchr(szLV, '/');
    const std::string name = slash != nullptr ? slash + 1 : szLV;
    // A path names a volume of this pool only when its folder is the pool:
    // "/dev/vg2/volume_1" must not remove the pool's own "volume_1".
    const bool inPool =
        slash == nullptr || std::string_view(szLV, static_cast<std::size_t>(slash - szLV)) ==
                                std::string_view(szPoolPath);
    // A removal by force must never reach the group's folder itself.
    if (!ylib::lvm::IsGroupPath(szPoolPath) || !inPool || !ylib::tool::IsVolumeName(name)) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int lock = ZELKSpaceLock(ZELK_SPACE_LOCK_LVM_VG, 10);
    if (lock < 0) {
        YLOG_ERR("lock 'storage manager failed, zelkerr=[0x%04X %s:%d]", YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    if (ZELKLvmLVRemove(szPoolPath, name.c_str()) != 0) {
        YLOG_ERR("failed to remove lv '%s' of space: %s", name.c_str(), szPoolPath);
        SpacePoolLVForceRemove(szPoolPath, name.c_str());
    }
    if (ZELKSpacePoolMetaDelete(szPoolPath, name.c_str()) != 0)
        YLOG_ERR("failed to delete meta of lv '%s' of space: %s", name.c_str(), szPoolPath);
    ZELKSpaceUnlock(lock);
    return 0;
}
