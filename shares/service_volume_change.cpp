#include "zelk_service.h"

#include <cerrno>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "shares/internal/share_move_areas.h"
#include "ylib_fs.h"
#include "ylib_volume.h"
#include "zelk_share.h"

namespace {

namespace svc = zelk::share::service;

bool MakeDatabaseDir(const std::string &newVolume)
{
    const std::string dir = svc::JoinPath(newVolume, "", ZELK_SERVICE_DATABASE_DIR);
    const char *end = nullptr;
    if (ZELKFSMkdirP(dir.c_str(), &end, 0, ZELK_SERVICE_DATA_UID, ZELK_SERVICE_DATA_GID,
                     ZELK_SERVICE_DATA_MODE) != 0) {
        YLOG_ERR("Failed to prepare dir [%s] [0x%04X %s:%d]", dir.c_str(), YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return false;
    }
    // A change stopped between making the folder and handing it over left
    // it root's, and the folder made once is not made again: its owner is
    // given each time, through the folder itself (a link is left alone).
    // As at its making, an owner that cannot be given is only logged.
    const ylib::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.Valid() && fstat(fd.Get(), &st) == 0 &&
        (st.st_uid != ZELK_SERVICE_DATA_UID || st.st_gid != ZELK_SERVICE_DATA_GID) &&
        fchown(fd.Get(), ZELK_SERVICE_DATA_UID, ZELK_SERVICE_DATA_GID) != 0)
        YLOG_ERR("Failed to give [%s] its owner, errno=%m", dir.c_str());
    return true;
}

// The service's data folder below a volume: its name and the folder it sits
// in ("" for the volume itself). false for a shared folder, which moves with
// the shared-folder code.
bool DataFolder(const ZELKSERVICEINFO &serv, std::string &folder, std::string &sub)
{
    switch (serv.folderKind) {
    case ZELK_SERVICE_FOLDER_SHARE:
        return false;
    case ZELK_SERVICE_FOLDER_HIDDEN:
        folder = std::string("@") + serv.szName;
        break;
    case ZELK_SERVICE_FOLDER_DATABASE:
        folder = serv.szName;
        sub = ZELK_SERVICE_DATABASE_DIR;
        break;
    default:
        break; // an empty folder, which the size check refuses
    }
    return true;
}

int Change(const ZELKSERVICEINFO &serv, const std::string &newVolume)
{
    std::string folder, sub;
    if (!DataFolder(serv, folder, sub))
        return 0;
    // Checked before "@database" is made on the new volume.
    if (serv.folderKind == ZELK_SERVICE_FOLDER_DATABASE &&
        (!svc::CheckDataPath(svc::JoinPath(newVolume, sub, folder)) || !MakeDatabaseDir(newVolume)))
        return -1;
    // The room is checked before anything moves.
    const int big = CheckTargetFolderSize(folder.c_str(), sub.c_str(), serv.szVolume,
                                          newVolume.c_str());
    if (big != 0) {
        YLOG_ERR("Failed to get check free space. [Volume %s] ", newVolume.c_str());
        YLIB_SET_ERR(ZELK_SERVICE_ERR_NO_ROOM);
        return -1;
    }
    const std::string oldPath = svc::JoinPath(serv.szVolume, sub, folder);
    const std::string newPath = svc::JoinPath(newVolume, sub, folder);
    if (!svc::CheckDataPath(oldPath) || !svc::CheckDataPath(newPath))
        return -1;
    VOLUME_PATH_INFO vol{};
    const int parsed = ZELKVolumePathParse(newPath.c_str(), &vol);
    if (parsed != 1) {
        if (parsed == 0)
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("Failed to check volume type: newpath = %s [0x%04X %s:%d]", newPath.c_str(),
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    struct stat st {};
    if (lstat(oldPath.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Nothing to move: the folder is made where the data will be kept.
        const char *end = nullptr;
        return ZELKFSMkdirP(newPath.c_str(), &end, 0, static_cast<uid_t>(-1),
                            static_cast<gid_t>(-1), -1) == 0
                   ? 0
                   : -1;
    }
    if (vol.type & (ZELK_VOLUME_USB | ZELK_VOLUME_SATA))
        return ZELKCopyDirToExternal(oldPath.c_str(), newPath.c_str(), 0, nullptr) == 0 ? 0 : -1;
    return ShareMove(oldPath.c_str(), newPath.c_str(), ZELK_SHARE_MOVE_ALL, nullptr) == 0 ? 0
                                                                                          : -1;
}

}  // namespace

namespace zelk::share::service {

bool FinishCutMove(const ZELKSERVICEINFO &serv, const std::string &newVolume)
{
    std::string folder, sub;
    if (serv.szVolume[0] == '\0' || newVolume == serv.szVolume ||
        !DataFolder(serv, folder, sub) || folder.empty())
        return true;
    const std::string oldPath = JoinPath(serv.szVolume, sub, folder);
    const std::string newPath = JoinPath(newVolume, sub, folder);
    if (!CheckDataPath(oldPath) || !CheckDataPath(newPath))
        return true;
    struct stat st {};
    if (lstat(oldPath.c_str(), &st) == 0 || errno != ENOENT)
        return true;
    if (lstat(newPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    return zelk::share::move::RemoveLeftAsides(oldPath);
}

}  // namespace zelk::share::service

int ZELKServiceVolumeChange(const ZELKSERVICEINFO *pServ, const char *szNewVolume)
{
    YLIB_CHECK_ARG(((void *)0) != pServ, -1);
    YLIB_CHECK_ARG(((void *)0) != szNewVolume, -1);
    YLIB_CHECK_ARG(0 != *szNewVolume, -1);
    try {
        return Change(*pServ, szNewVolume);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}
