#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "accounts/internal/user_set.h"
#include "core/internal/fd.h"
#include "core/internal/folder_move.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "core/internal/secret_buffer.h"
#include "shares/ftp_chroot_replace.h"
#include "ylib_cipher.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "ylib_unicode.h"
#include "zelk_external_disk.h"
#include "zelk_fs_progress.h"
#include "zelk_ftputil.h"
#include "zelk_group.h"
#include "zelk_netbkp.h"


namespace zelk::user {

using ylib::MoveFolderNoReplace;

namespace {

std::string home_of(const char *szHomes, const std::string &name)
{
    return std::string(szHomes) + "/" + name;
}

std::string preference_of(const std::string &name)
{
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, ZELK_USER_PREFERENCE_DIR, name.c_str());
    return path;
}

std::string real_path(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool entry_exists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Makes the created user's home (kept when there) and gives it to the user
// through a descriptor of the folder itself, so a link put there never
// hands another file to the user. false (the error state set) when the
// home could not be made.
bool make_home(const std::string &home, const ZELKUSER &user)
{
    bool created = true;
    if (mkdir(home.c_str(), 0755) != 0) {
        if (errno != EEXIST) {
            YLOG_ERR("mkdir user home folder failed. errno:%d, message:%m", errno);
            YLIB_SET_ERR(YLIB_ERR_MKDIR);
            return false;
        }
        created = false;
    }
    ylib::UniqueFd dir(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) {
        YLOG_ERR("%s is not a folder, left alone. errno:%d", home.c_str(), errno);
        return true;
    }
    if (created && fchmod(dir.Get(), 0755) != 0)
        YLOG_ERR("chmod user home folder failed.");
    if (fchown(dir.Get(), user.uid, user.gid) != 0)
        YLOG_ERR("chown user home folder failed.");
    return true;
}

// The network-backup secret of a password: its crypt form and its cipher
// form, "%s|%s"; empty when it cannot be made.
std::string make_secret(const char *szPasswd)
{
    char hashed[769] = {};
    if (ZELKNetBkpCryptPass(szPasswd, hashed, sizeof hashed) < 0) {
        YLOG_ERR("ZELKNetBkpCryptPass() failed!");
        return {};
    }
    const size_t len = std::strlen(szPasswd);
    std::vector<char> enciphered(4 * ((len + 2) / 3) + 1, '\0');
    if (YLIBCryptSzEncrypt(szPasswd, enciphered.data(), enciphered.size()) == nullptr) {
        YLOG_ERR("SzBase64EncodeOneLine() failed!");
        explicit_bzero(hashed, sizeof hashed);
        return {};
    }
    std::string secret = std::string(hashed) + "|" + enciphered.data();
    explicit_bzero(hashed, sizeof hashed);
    explicit_bzero(enciphered.data(), enciphered.size());
    return secret;
}

// "root" stands for "admin" in the secrets file.
const char *secret_user(const char *szName)
{
    return std::strcmp(szName, ZELK_ADMIN_USER) == 0 ? "root" : szName;
}

int set_server_secret(const char *szOld, const char *szNew, const std::string &secret, int kind)
{
    if (ZELKNetBackupSetServerPasswd(szOld, szNew, secret.empty() ? nullptr : secret.c_str(),
                                     kind) != 0) {
        YLOG_ERR("ZELKNetBackupSetServerPasswd() failed");
        return -1;
    }
    return 0;
}


}  // namespace

int USERIHomeUnmount(const std::string &storedOld)
{
    const std::string homes = real_path(ZELK_USER_HOMES);
    const std::string home = real_path(home_of(ZELK_USER_HOMES, storedOld));
    if (homes.empty() || home.empty())
        return 0;
    // Only a folder strictly inside the homes folder: a home that leads
    // elsewhere (a link to a volume) never has that place's mounts removed.
    if (home.size() <= homes.size() + 1 || home.compare(0, homes.size(), homes) != 0 ||
        home[homes.size()] != '/') {
        YLOG_ERR("%s is not inside %s, nothing unmounted.", home.c_str(), homes.c_str());
        return 0;
    }
    const int has = ZELKFSHasMountPoint(home.c_str());
    if (has < 0) {
        YLOG_ERR("Fail to check ZELKFSHasMountPoint(%s)[0x%04X %s:%d]", home.c_str(),
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return 0;
    }
    if (has == 0)
        return 0;
    if (ZELKFSIsoRemoteUnmount(home.c_str(), ZELK_FS_BIT_CIFS | ZELK_FS_BIT_ISO9660 | ZELK_FS_BIT_UDF,
                               ZELK_UNMOUNT_TREE) != 0) {
        YLOG_ERR("Fail to unmount iso/remote mount points of %s[0x%04X %s:%d]", home.c_str(),
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return -1;
    }
    return 0;
}

int USERIPreferenceMove(const std::string &oldName, const std::string &newName)
{
    const std::string from = preference_of(oldName);
    if (!entry_exists(from))
        return 0;
    // As with homes, a new name taken already is left to its owner.
    if (MoveFolderNoReplace(from, preference_of(newName)) != 0 && errno != EEXIST)
        return -1;
    return 0;
}

int USERIHomeFolderSet(const char *szHomes, const std::vector<BatchItem> &items,
                       std::vector<size_t> *pUnmade)
{
    int moved = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const BatchItem &item = items[i];
        if (item.Renamed()) {
            // No home of the old name: nothing to move (a batch finishing
            // the renames of a killed one may find it moved already).
            const std::string from = home_of(szHomes, item.storedOld);
            // A new name another folder holds already is left to its
            // owner (logged): only a move that failed fails the step.
            if (entry_exists(from) &&
                MoveFolderNoReplace(from, home_of(szHomes, item.user->szName)) != 0 &&
                errno != EEXIST)
                moved = -1;
        } else if (item.Created()) {
            // One home that cannot be made leaves the others to be made.
            if (!make_home(home_of(szHomes, item.user->szName), *item.user) && pUnmade != nullptr)
                pUnmade->push_back(i);
        }
    }
    return moved;
}

int USERIFTPChrootUserSet(const std::vector<BatchItem> &items)
{
    ylib::SzListPtr listed(YLIBCSzListAlloc(1024));
    ylib::SzListPtr removed(YLIBCSzListAlloc(1024));
    ylib::SzListPtr added(YLIBCSzListAlloc(1024));
    if (!listed || !removed || !added) {
        YLOG_ERR("Failed to malloc list.");
        return -1;
    }
    if (ylib::WithBlockAddress(listed, [](PYLIBSZLIST *pp) { return ZELKFTPEnumChrootUser(pp); }) <
        0) {
        YLOG_ERR("ZELKFTPEnumChrootUser failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    // Renames in batch order on a copy of the list, so that a name renamed
    // twice in one batch ends as its last name.
    std::vector<std::string> before, now;
    for (int i = 0; i < listed->nItem; ++i)
        before.emplace_back(listed->item[i]);
    now = before;
    for (const auto &item : items) {
        if (!item.Renamed())
            continue;
        for (auto &name : now) {
            if (YLIBCUnicodeUTF8StrCaseCmp(name.c_str(), item.storedOld.c_str()) == 0) {
                name = item.user->szName;
                break;
            }
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == now[i])
            continue;
        const bool pushed =
            ylib::WithBlockAddress(removed, [&](PYLIBSZLIST *pp) {
                return YLIBCSzListPush(pp, before[i].c_str());
            }) >= 0 &&
            ylib::WithBlockAddress(added, [&](PYLIBSZLIST *pp) {
                return YLIBCSzListPush(pp, now[i].c_str());
            }) >= 0;
        if (!pushed) {
            YLOG_ERR("YLIBCSzListPush failed!! zelkerr=0x%04X", YLIBCErrorGetCode());
            return -1;
        }
    }
    if (removed->nItem == 0 || added->nItem == 0)
        return 0;
    // One replacement of the list: a batch killed between a removal and an
    // addition would leave the renamed user listed under neither name, and
    // the batch that finishes the rename would find nothing to rename.
    if (zelk::share::ReplaceChrootUsers(removed.get(), added.get()) != 0) {
        YLOG_ERR("ZELKFTPDeleteChrootUser/ZELKFTPAddChrootUser failed!! zelkerr=0x%04X",
                 YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

int NetBackupAuthUserSet(const char *szOld, const char *szNew, const char *szPasswd,
                         bool passwordKept)
{
    if (szPasswd == nullptr || szNew == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const bool rOld = szOld != nullptr && BlZELKNetBkpIsReservedUser(szOld) == 1;
    const bool rNew = BlZELKNetBkpIsReservedUser(szNew) == 1;
    if (!rOld && !rNew)
        return 0;
    // A secret is made only from a password the caller gave: a kept
    // password is the stored hash, and the stored secret stands for it.
    std::string secret;
    const ylib::StringWiper wipe(secret);
    if (!passwordKept) {
        secret = make_secret(szPasswd);
        if (secret.empty())
            return -1;
    } else if (rOld) {
        char stored[3074] = {};
        if (ZELKNetBackupGetServerPasswd(szOld, stored, sizeof stored) != 0)
            YLOG_ERR("ZELKNetBackupGetServerPasswd() failed!! szOldName=[%s], zelkerr=[0x%04X]",
                     szOld, YLIBCErrorGetCode());
        else
            secret = stored;
        explicit_bzero(stored, sizeof stored);
    }
    if (passwordKept && secret.empty())
        YLOG_ERR("[%s] has no network-backup secret to keep, a password change is needed.", szNew);

    if (rNew && !rOld) {
        if (ZELKSmmspGroupSet(nullptr, szNew, 1) != 0) {
            YLOG_ERR("ZELKSmmspGroupSet() add [%s] failed!! zelkerr=0x%04X", szNew,
                     YLIBCErrorGetCode());
            return -1;
        }
        return secret.empty() ? 0 : set_server_secret(nullptr, szNew, secret, ZELK_NETBKP_ADD);
    }
    if (rOld && !rNew) {
        if (ZELKSmmspGroupSet(szOld, nullptr, 3) != 0) {
            YLOG_ERR("ZELKSmmspGroupSet() delete [%s] failed!! zelkerr=0x%04X", szOld,
                     YLIBCErrorGetCode());
            return -1;
        }
        return set_server_secret(szOld, nullptr, std::string(), ZELK_NETBKP_DELETE);
    }
    if (std::strcmp(szOld, szNew) != 0 && ZELKSmmspGroupSet(szOld, szNew, 2) != 0) {
        YLOG_ERR("ZELKSmmspGroupSet() modify [%s]->[%s] failed!! zelkerr=0x%04X", szOld, szNew,
                 YLIBCErrorGetCode());
        return -1;
    }
    if (secret.empty())
        return 0;
    return set_server_secret(secret_user(szOld), secret_user(szNew), secret, ZELK_NETBKP_MODIFY);
}

int USERINetBackupUserSync(const BatchItem &item)
{
    if (YLIBCINFOIsDefaultYes("netbkp") != 1)
        return 0;
    const char *old = item.oldName != nullptr ? item.storedOld.c_str() : nullptr;
    if (NetBackupAuthUserSet(old, item.user->szName, item.user->szPasswd, item.passwordKept) != 0) {
        YLOG_ERR("NetBackupAuthUserSet [%s] failed. zelkerr=0x%04X", old == nullptr ? "" : old,
                 YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

int USERIVPNPrivilegeSet(const char *szNew, const char *szOld)
{
    if (szNew == nullptr || YLIBCFileExist(ZELK_VPN_PRIVILEGE_FILE) != 1)
        return 0;
    char enable[16] = {};
    if (YLIBCFileGetKeyValue(ZELK_VPN_CONF, ZELK_VPN_PRIVILEGE_KEY, enable, sizeof enable, 0) < 0)
        return 0;
    if (szOld != nullptr) {
        if (std::strcmp(szOld, szNew) == 0)
            return 0;
        char value[16] = {};
        // The new key goes in before the old one goes: a failure between
        // the two leaves the privilege under both names, never under none.
        if (YLIBCFileGetKeyValue(ZELK_VPN_PRIVILEGE_FILE, szOld, value, sizeof value, 0) > 0) {
            if (YLIBCFileSetKeyValue(ZELK_VPN_PRIVILEGE_FILE, szNew, value, nullptr) < 0 ||
                YLIBCFileRemoveKey(ZELK_VPN_PRIVILEGE_FILE, szOld) < 0) {
                YLOG_ERR("VPN privilege of [%s] not moved to [%s]. zelkerr=0x%04X", szOld, szNew,
                         YLIBCErrorGetCode());
                return -1;
            }
        }
        return 0;
    }
    if (std::strcmp(enable, "no") == 0 &&
        YLIBCFileSetKeyValue(ZELK_VPN_PRIVILEGE_FILE, szNew, "0", nullptr) < 0) {
        YLOG_ERR("VPN privilege of [%s] not set. zelkerr=0x%04X", szNew, YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

void USERIRadiusReload()
{
    if (YLIBCFileExist(ZELK_VPN_RADIUS_SCRIPT) == 1)
        (void)YLIBCProcExec(ZELK_VPN_RADIUS_SCRIPT, "reload", nullptr);
}

}  // namespace zelk::user
