/*
 * Copies a service configuration file into one of two folders, picked by the place argument.
 * ZELKServiceConfInstall maps the place to a folder and asks ZELKServiceConfFileVerify about the
 * pair before anything is written. A clean result, or a failure whose code is YLIB_ERR_EXISTS,
 * goes on to Install, which makes the folder and copies the file. A failure with another code is
 * logged and returned as -1 with nothing copied.
 */
#include <cstring>
#include <string>
#include <sys/types.h>

#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "ylib_error.h"
#include "ylib_fs.h"
#include "zelk_service.h"

namespace {

// The folder with its parents, then a copy of the file into it under its
// base name: what "mkdir -p" and "cp" of the two would leave. 0; -1.
int Install(const char *szFile, const char *szFolder)
{
    if (ZELKFSMkdirP(szFolder, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), -1) !=
        0) {
        YLIB_SET_ERR(YLIB_ERR_MKDIR);
        YLOG_ERR("mkdir fail for path %s[0x%04X %s:%d]", szFolder, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    // The part after the last slash is the base name, and a path without a slash is used whole:
    // "/tmp/a.conf" for folder "/x" gives "/x/a.conf".
    const char *slash = std::strrchr(szFile, '/');
    const std::string target = std::string(szFolder) + "/" + (slash != nullptr ? slash + 1 : szFile);
    if (ylib::CopyFileContent(szFile, target.c_str()) != 0) {
        YLIB_SET_ERR(ZELK_SERVICE_ERR_INSTALL);
        YLOG_ERR("install configue file fail! (%s)[0x%04X %s:%d]", szFile, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

}  // namespace

int ZELKServiceConfInstall(const char *szFile, int place)
{
    // An unknown place leaves folder null, which the check below refuses.
    const char *folder = place == ZELK_SERVICE_CONF_PLACE_SYSTEM  ? ZELK_SERVICE_CONF_DIR_SYSTEM
                         : place == ZELK_SERVICE_CONF_PLACE_LOCAL ? ZELK_SERVICE_CONF_DIR_LOCAL
                                                                  : nullptr;
    if (szFile == nullptr || folder == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKServiceConfFileVerify(szFile, folder) == 0)
        return Install(szFile, folder);
    // The reason for the refusal is read from the error code, so no call that could set the code
    // may come between the verification and this switch.
    switch (YLIBCErrorGetCode()) {
    case YLIB_ERR_NOT_EXIST:
        YLOG_ERR("Source configure file does not exist (%s)[0x%04X %s:%d]", szFile,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    case YLIB_ERR_EXISTS:
        YLIBCErrorSetCode(0); // installed before: copied over
        return Install(szFile, folder);
    default:
        YLOG_ERR("install configue file fail! (%s)[0x%04X %s:%d]", szFile, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
}
