#include "shares/internal/service_place.h"

#include <cstring>

#include "core/internal/log.h"
#include "shares/volume_path.h"
#include "ylib_volume.h"

namespace zelk::share::service {

VolumeRule RuleOf(const ZELKSERVICEINFO &info)
{
    if (info.id == 0)
        return {ZELK_VOLUME_INTERNAL, 0};
    return {info.volumeKinds != 0 ? info.volumeKinds : ZELK_VOLUME_INTERNAL, info.fsExclusion};
}

bool Takes(const VolumeRule &rule, const ZELKVOLINFOLIST &vol)
{
    // Only a type whose bit is in the mask excludes: a type without a bit
    // (ext4 among them) is no reason to keep the data off a volume.
    return vol.isMounted != 0 && vol.isWritable != 0 && (vol.type & rule.kinds) != 0 &&
           ZELKServiceIFSTypeInMask(vol.fsType, rule.fsExclusion) != 1;
}

VolumeList::VolumeList(const ZELKVOLINFOLIST *given, int kinds) : head_(given)
{
    if (given == nullptr) {
        owned_ = ZELKMountVolAllEnum(nullptr, kinds);
        head_ = owned_;
    }
}

VolumeList::~VolumeList() { ZELKMountVolInfoFree(owned_); }

bool CopyOut(std::string_view text, char *buf, int cbBuf)
{
    if (text.size() >= static_cast<std::size_t>(cbBuf)) {
        buf[0] = '\0';
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return false;
    }
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return true;
}

std::string JoinPath(std::string_view volume, std::string_view sub, std::string_view folder)
{
    std::string path(volume);
    if (!sub.empty()) {
        path += '/';
        path += sub;
    }
    path += '/';
    path += folder;
    return path;
}

bool CheckDataPath(const std::string &path)
{
    // The link field of a record holds ZELK_SERVICE_TEXT_SIZE bytes: a
    // longer target could be set but never read back.
    if (path.size() >= ZELK_SERVICE_TEXT_SIZE || !IsNormalVolumePath(path)) {
        YLOG_ERR("Bad service data path: %s", path.c_str());
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return false;
    }
    return true;
}

}  // namespace zelk::share::service
