#include <cstring>
#include <string>
#include <vector>

#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_proc.h"
#include "zelk_notify.h"

extern "C" int BlZELKSysNotifyFilterIsEnabled(const char *szTag, const char *szKind, const char *szFilterFile)
{
    if (szTag == nullptr || szKind == nullptr || szFilterFile == nullptr)
        return 0;
    // The tool is the appliance's own and runs without a shell; a filter
    // under any other path is never made.
    if (std::strcmp(szFilterFile, ZELK_NOTIFY_FILTER_FILE) == 0 && !YLIBCFileExist(szFilterFile))
        YLIBCProcExec(ZELK_NOTIFY_FILTER_TOOL, "--sync_setting", nullptr);
    std::vector<char> value(4096, '\0');
    int got = YLIBCFileGetKeyValue(szFilterFile, szTag, value.data(), static_cast<int>(value.size()), 0);
    if (got < 0 && YLIBCErrorGetCode() == YLIB_ERR_BUFFER_SMALL) {
        // Only the first 4095 characters of a longer value count.
        value.assign(1 << 20, '\0');
        got = YLIBCFileGetKeyValue(szFilterFile, szTag, value.data(), static_cast<int>(value.size()), 0);
        value[4095] = '\0';
    }
    if (got <= 0 || value[0] == '\0')
        return 0;
    return std::strstr(value.data(), szKind) != nullptr ? 1 : 0;
}
