#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/log.h"
#include "core/internal/runtime_library.h"
#include "core/internal/shared_folder.h"
#include "storage/internal/vspace_layers.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_ha_lib.h"

namespace ylib::vspace {
namespace {

// Opened once and kept for the rest of the process (never closed at its
// exit); the release flag stays set until an open succeeded, so a failed
// start closes it again.
RuntimeLibrary &HaLib()
{
    static auto *library = new RuntimeLibrary;
    return *library;
}
bool gHaLibRelease = true;

void HaLibClose()
{
    HaLib().Close();
    gHaLibRelease = true;
}

} // namespace

int ZELKHAIsRunning()
{
    // Only marks of ours count: /tmp is shared, and a mark another user left
    // would otherwise load the high-availability library or keep it off.
    if (shared::OpenOwn(ZELK_HA_RUNNING_MARK, O_RDONLY).Valid())
        return 1;
    if (shared::OpenOwn(ZELK_HA_NOT_RUNNING_MARK, O_RDONLY).Valid())
        return 0;
    if (YLIBCINFOIsDefaultYes("support_ha") == 1 &&
        YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "runha", "yes", 0) == 1)
        return 1;
    // The negative answer is kept until something removes the mark; what
    // holds its name and is not ours is replaced by a mark of our own.
    if (!shared::OpenOwnForWrite(ZELK_HA_NOT_RUNNING_MARK, O_WRONLY, 0644).Valid())
        YLOG_ERR("failed to create %s, errno=%m", ZELK_HA_NOT_RUNNING_MARK);
    return 0;
}

int ZELKHADlInit()
{
    if (HaLib().IsOpen())
        return 0;
    if (ZELKHAIsRunning() != 1)
        return -2;
    if (!HaLib().Open(ZELK_HA_LIB, RTLD_LAZY)) {
        YLOG_ERR("Failed to dlopen.\n");
        return -1;
    }
    gHaLibRelease = false;
    auto init = HaLib().Function<decltype(&HAEnvPathInit)>("HAEnvPathInit");
    // A library left open but not initialised would be taken as ready by
    // every later call: it is closed, so the next call starts it anew.
    if (!HaLib().Error().empty()) {
        YLOG_ERR("Failed to dlsym: %s\n", HaLib().Error().c_str());
        HaLibClose();
        return -1;
    }
    if (init == nullptr) {
        YLOG_ERR("null function pointer.\n");
        HaLibClose();
        return -1;
    }
    if (init() == -1) {
        YLOG_ERR("Failed to HAEnvPathInit.\n");
        HaLibClose();
        return -1;
    }
    return 0;
}

int ZELKHADlGetFP(const char *symbol, void **function)
{
    if (function == nullptr || symbol == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int rc = ZELKHADlInit();
    if (rc != 0)
        return rc;
    *function = HaLib().Symbol(symbol);
    return 0;
}

void HADlRelease()
{
    if (gHaLibRelease)
        HaLibClose();
}

namespace {

// Looks the symbol up and calls it; the library is released afterwards when
// it was not kept.
template <typename Fn, typename... Args>
int HaLibCall(const char *symbol, Args... args)
{
    void *address = nullptr;
    int rc = -1;
    if (ZELKHADlGetFP(symbol, &address) == -1) {
        YLOG_ERR("Failed to ZELKHADlGetFP.\n");
    } else if (address == nullptr) {
        YLOG_ERR("null function pointer.\n");
    } else {
        rc = reinterpret_cast<Fn>(address)(args...);
    }
    HADlRelease();
    return rc;
}

} // namespace

int ZELKHADrbdCheckDl(const char *spacePath, char *out, int size)
{
    return HaLibCall<decltype(&ZELKDrbdNameGet)>("ZELKDrbdNameGet", spacePath, out, size);
}

int ZELKHASpaceCreateDl(const char *spacePath, const char *device)
{
    return HaLibCall<decltype(&ZELKHASpaceCreate)>("ZELKHASpaceCreate", spacePath, device);
}

int ZELKHASpaceDeleteDl(const char *spacePath)
{
    return HaLibCall<decltype(&ZELKHASpaceDelete)>("ZELKHASpaceDelete", spacePath);
}

int HA_Create(const VSPACE_CREATE_ARG *arg, char *out)
{
    YLOG_DEBUG("HA_Create.");
    if (arg == nullptr || arg->szDevice == nullptr || arg->pSpace == nullptr || out == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int rc = ZELKHASpaceCreateDl(arg->pSpace->szPath, arg->szDevice);
    if (rc < 0) {
        YLOG_ERR("failed to create drbd %s", arg->pSpace->szPath);
        return rc;
    }
    rc = ZELKHADrbdCheckDl(arg->pSpace->szPath, out, VSPACE_PATH_SIZE);
    if (rc < 0) {
        YLOG_ERR("failed to get drbd dev name for %s", arg->pSpace->szPath);
        return rc;
    }
    out[VSPACE_PATH_SIZE - 1] = '\0';
    return 0;
}

int HA_Load(const VSPACE_CREATE_ARG *arg, char *out)
{
    YLOG_DEBUG("HA_Load.");
    if (arg == nullptr || arg->pSpace == nullptr || out == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int rc = ZELKHADrbdCheckDl(arg->pSpace->szPath, out, VSPACE_PATH_SIZE);
    if (rc < 0) {
        YLOG_ERR("failed to get drbd dev name for %s", arg->pSpace->szPath);
        return rc;
    }
    out[VSPACE_PATH_SIZE - 1] = '\0';
    return 0;
}

int HA_Delete(const VSPACE_DELETE_ARG *arg)
{
    YLOG_DEBUG("HA_Delete.");
    if (arg == nullptr || arg->pSpace == nullptr) {
        YLOG_ERR("bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (ZELKHASpaceDeleteDl(arg->pSpace->szPath) != 0) {
        YLOG_ERR("failed to remove drbd %s", arg->pSpace->szPath);
        return -1;
    }
    return 0;
}

int HA_UnLoad(const VSPACE_DELETE_ARG *)
{
    YLOG_DEBUG("HA_UnLoad.");
    return 0;
}

int HA_Status(const VSPACE_STATUS_ARG *, int *)
{
    return -1;
}

int HA_Init(int)
{
    return 0;
}

int HA_CanApply(const VSPACE_CAN_APPLY_ARG *arg)
{
    if (arg == nullptr) {
        YLOG_ERR("bad parameters");
        return 0;
    }
    return arg->spaceType == ZELK_SPACE_TYPE_VOLUME || arg->spaceType == ZELK_SPACE_TYPE_ISCSI ? 1
                                                                                             : 0;
}

int HA_IsSupported()
{
    return ZELKHAIsRunning();
}

int HA_ConfSearch(const VSPACE_CONF_SEARCH_ARG *, void **)
{
    return 0;
}

void *HA_ConfigGet()
{
    return nullptr;
}

void HA_ConfigFree(void *) {}

} // namespace ylib::vspace
