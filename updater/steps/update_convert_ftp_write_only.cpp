#include <cstring>
#include <string_view>

#include "core/internal/line_rewrite.h"
#include "shares/share_db.h"
#include "updater/steps/internal/step_files.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_lock.h"

namespace {

constexpr const char *kWriteOnlyConf = "/usr/zelk/etc/smb.conf";

// Rewrites the configuration; false on any failure, the old one then kept.
bool ConvertWriteOnly()
{
    const ylib::LineRewrite r = ylib::RewriteLines(kWriteOnlyConf, [](std::string_view text) {
        if (text.find("ftp write only") == std::string_view::npos)
            return text;
        return text.find("yes") != std::string_view::npos
                   ? std::string_view("\tftp disable list=yes\n\tftp disable modify=yes\n"
                                      "\tftp disable download=yes\n")
                   : std::string_view();
    });
    using Stop = ylib::LineRewrite::Stop;
    if (r.stop == Stop::kOpen || r.stop == Stop::kTemp)
        STEP_LOG("Failed to open %s (%s)", r.stop == Stop::kOpen ? kWriteOnlyConf : "its copy",
                 strerror(r.error));
    else if (r.stop == Stop::kCommit && r.code == YLIB_ERR_RENAME)
        STEP_LOG("Failed to rename the copy of %s (%s)", kWriteOnlyConf, strerror(r.error));
    return r.Done();
}

}  // namespace

extern "C" int UpdateConvertFTPWriteOnly(void)
{
    // Other writers of the Samba configuration hold the same lock while
    // they rewrite it; without it their change or this one would be lost.
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        STEP_LOG_ERR_COLON("UpdateConvertFTPWriteOnly", -1);
        return -1;
    }
    int result = ConvertWriteOnly() ? 0 : -1;
    // The share database notices a new file by its times, size and inode;
    // the mark makes sure a build from the old file in the same tick is
    // never taken for the new one.
    if (result == 0 && zelk::share::MarkShareDbStale() != 0) {
        STEP_LOG("Failed to mark the share database out of date, zelkerr=[0x%04X]",
                 YLIBCErrorGetCode());
        result = -1;
    }
    YLIBCFileUnlock(YLIB_LOCK_SMB);
    STEP_LOG_ERR_COLON("UpdateConvertFTPWriteOnly", result);
    return result;
}
