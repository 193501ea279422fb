/*
 * Finds the first logical volume on a physical volume by scanning the pvs listing, and writes its
 * device path to the caller's buffer. The result starts as failure and turns to 0 only when a
 * complete path has been written.
 */
#include "zelk_lvm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/lvm_listing.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmGetLVPath(const char *szPVPath, char *szBuf, int cbBuf)
{
    if (szPVPath == nullptr || szBuf == nullptr || cbBuf <= 0)
        return -1;
    // The origin column is not used itself, but it puts a colon after the LV name, which the
    // search for lvEnd relies on.
    const std::vector<std::string> argv = {ZELK_LVM_PVS, "-o", "pv_name,vg_name,lv_name,origin",
                                           "--noheading", "--separator", ":"};
    // The listing is read whole and matched here: the physical volume must
    // be the line's first field exactly (/dev/md2 is not /dev/md20), and a
    // line without a logical volume names none.
    int result = -1;
    // Returning true goes on to the next line and false stops the listing. A stop also follows a
    // match, so the outcome is kept in result and not taken from ran.
    const bool ran = ylib::lvm::ReadListing(argv, 256, [&](const std::string &line) {
        const std::size_t pvEnd = line.find(':');
        if (pvEnd == std::string::npos) {
            YLOG_ERR("szBuf=%s", line.c_str());
            return true;
        }
        if (line.compare(0, pvEnd, szPVPath) != 0 || std::string(szPVPath).size() != pvEnd)
            return true;
        const std::size_t vgEnd = line.find(':', pvEnd + 1);
        if (vgEnd == std::string::npos) {
            YLOG_ERR("pvg=%s", line.c_str() + pvEnd + 1);
            return false;
        }
        const std::size_t lvEnd = line.find(':', vgEnd + 1);
        if (lvEnd == std::string::npos) {
            YLOG_ERR("plv=%s", line.c_str() + vgEnd + 1);
            return false;
        }
        // For "/dev/md2:vg1:volume_1:" the colons are at 8, 12 and 21, giving vg1 and volume_1.
        const std::string vg = line.substr(pvEnd + 1, vgEnd - pvEnd - 1);
        const std::string lv = line.substr(vgEnd + 1, lvEnd - vgEnd - 1);
        if (lv.empty())
            return true;
        if (!ylib::tool::IsVolumeName(vg) || !ylib::tool::IsVolumeName(lv)) {
            YLOG_ERR("Bad volume names in '%s'", line.c_str());
            return false;
        }
        const int n = std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "/dev/%s/%s",
                                    vg.c_str(), lv.c_str());
        // A path that does not fit is wiped, not left cut short: /dev/vg1/volume_1 has 17
        // characters and needs a cbBuf of at least 18.
        if (n > 0 && n < cbBuf)
            result = 0;
        else
            szBuf[0] = '\0';
        return false;
    });
    (void)ran;
    return result;
}
