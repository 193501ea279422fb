/*
 * Splits a path of the form /dev/vgN or /dev/vgN/name into group number, group name, group path
 * and LV name. The output is written only after the whole path has been accepted, so a refused
 * path leaves it untouched.
 */
#include "zelk_lvm.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmPathParse(const char *szPath, LVM_PATH_INFO *pInfo)
{
    if (szPath == nullptr || pInfo == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    constexpr std::string_view prefix = "/dev/vg";
    const std::string_view path(szPath);
    int number = -1;
    std::string_view lv;
    bool ok = path.substr(0, prefix.size()) == prefix;
    if (ok) {
        const char *digits = szPath + prefix.size();
        const char *end = szPath + path.size();
        // For /dev/vg12/volume_1 this gives number 12 and stops at the slash, leaving "/volume_1"
        // for the name.
        const auto [stop, ec] = std::from_chars(digits, end, number);
        // from_chars accepts a minus sign, hence the digit test; a number too large for int shows
        // up in ec.
        ok = digits < end && *digits >= '0' && *digits <= '9' && ec == std::errc() && number >= 0;
        if (ok && stop != end) {
            // "/dev/vgN/<name>": one plain name, never "/dev/vgN/" alone.
            lv = std::string_view(stop, static_cast<std::size_t>(end - stop));
            // The length without the slash must be below the field size, to leave room for the
            // terminator.
            ok = lv.front() == '/' && ylib::tool::IsVolumeName(lv.substr(1)) &&
                 lv.size() - 1 < sizeof pInfo->szLVName;
            lv.remove_prefix(ok ? 1 : 0);
        }
    }
    if (!ok) {
        YLOG_ERR("Unsupported vg path: %s", szPath);
        return -1;
    }
    *pInfo = LVM_PATH_INFO{};
    pInfo->vgNum = number;
    std::snprintf(pInfo->szVGName, sizeof pInfo->szVGName, "vg%d", number);
    std::snprintf(pInfo->szVGPath, sizeof pInfo->szVGPath, "/dev/vg%d", number);
    std::snprintf(pInfo->szLVName, sizeof pInfo->szLVName, "%.*s", static_cast<int>(lv.size()),
                  lv.data());
    return 0;
}
