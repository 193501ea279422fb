#include "services/internal/s2s.h"

#include <cstring>
#include <sys/stat.h>

#include "core/internal/error_keep.h"
#include "core/internal/firmware_steady.h"
#include "core/internal/log.h"
#include "ylib_info.h"
#include "ylib_proc.h"

namespace zelk::services::s2s {

bool Supported()
{
    const ylib::ErrorStateKeeper keep;
    return YLIBCINFOIsDefaultYes("support_s2s") == 1;
}

bool ToolPresent(const char *szTool)
{
    // A batch of share changes asks for each share; the tools come with
    // the firmware.
    static ylib::SteadyAnswers<bool> kept;
    const unsigned steady = ylib::FirmwareSteady::Current();
    if (const auto present = kept.Known(szTool, steady))
        return *present;
    struct stat st {};
    const bool present = stat(szTool, &st) == 0 && S_ISREG(st.st_mode);
    kept.Keep(szTool, steady, present);
    return present;
}

const char *EncryptedArg(const ZELKSHARE &share)
{
    return (share.flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0 ? "1" : "0";
}

std::optional<std::string> StoragePath(const ZELKSHARE &share)
{
    const char *name = share.szName != nullptr ? share.szName : "";
    if ((share.flags & ZELKSHARE_FLAG_ENC_MOUNTED) == 0)
        return std::string(share.szPath != nullptr ? share.szPath : "");
    // The encryption works on a record of its own: a copy of the header,
    // whose texts still point into the caller's record.
    ZELKSHARE header = share;
    ZELKSHAREENC req{};
    std::snprintf(req.szName, sizeof req.szName, "%s", name);
    req.pShare = &header;
    if (std::strlen(name) >= sizeof req.szName ||
        ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &req) != 0) {
        YLOG_ERR("get encpath [%s] failed.", name);
        return std::nullopt;
    }
    return std::string(req.szEncPath);
}

int RunTool(const char *szTool, const char *a1, const char *a2, const char *a3, const char *a4)
{
    const int rc = a4 != nullptr ? YLIBCProcExec(szTool, a1, a2, a3, a4, nullptr)
                                 : YLIBCProcExec(szTool, a1, nullptr);
    return rc < 0 || rc == 255 ? -1 : rc;
}

}  // namespace zelk::services::s2s
