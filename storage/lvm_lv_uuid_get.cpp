/*
 * Asks lvs for the UUID of one logical volume and copies the first line of the answer to the
 * caller's buffer.
 */
#include "zelk_lvm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/lvm_listing.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmLVUUIDGet(const char *szLVPath, char *szBuf, int cbBuf)
{
    // The path goes to lvs as an argument, so it has to pass IsDevicePath before the command is
    // built.
    if (szLVPath == nullptr || szBuf == nullptr || cbBuf <= 0 ||
        !ylib::tool::IsDevicePath(szLVPath)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::vector<std::string> argv = {ZELK_LVM_LVS, "--noheading", "-o", "lv_uuid", szLVPath};
    bool first = true;
    const bool ran = ylib::lvm::ReadListing(argv, 128, [&](const std::string &line) {
        // Later lines are still read but must not overwrite the first.
        if (first)
            std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", line.c_str());
        first = false;
        return true;
    });
    if (!ran) {
        YLOG_ERR("Failed to do '%s', errno=%m", ylib::lvm::CommandText(argv).c_str());
        return -1;
    }
    return 0;
}
