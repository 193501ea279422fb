// A group path a removal may act on: "/dev/vgN" exactly, so a removal never
// reaches "/dev/" or "/dev/vg1/".
#pragma once

#include "zelk_lvm.h"

namespace ylib::lvm {

inline bool IsGroupPath(const char *path)
{
    LVM_PATH_INFO info {};
    return path != nullptr && ZELKLvmPathParse(path, &info) == 0 && info.szLVName[0] == '\0';
}

} // namespace ylib::lvm
