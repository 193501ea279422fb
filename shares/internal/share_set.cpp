#include "shares/internal/share_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/internal/error_keep.h"
#include "core/internal/first_failure.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "shares/internal/share_set_batch.h"
#include "shares/share_db.h"
#include "shares/volume_path.h"
#include "ylib_file.h"
#include "ylib_fs.h"
#include "ylib_info.h"
#include "ylib_proc.h"
#include "ylib_unicode.h"
#include "zelk_ea.h"
#include "zelk_log.h"
#include "zelk_nfs.h"
#include "zelk_service.h"
#include "zelk_usbcopy.h"

namespace zelk::share::set {

namespace {

constexpr int kErrMountsBelow = 0x9A00;
constexpr int kErrNameTooLong = 0xC300;
constexpr uint32_t kEventFolderNameLong = 0x11800D14;
constexpr uint32_t kEventFileNameLong = 0x11800D15;

// A share folder or lower folder: made when missing or not a folder
// (whatever stood there removed), then given 0777 through a descriptor of
// the folder itself, so a link planted at the path changes no other mode.
int MakeShareFolder(const char *szPath)
{
    const int state = ZELKShareCheckFolderState(szPath);
    if (state < 0) return -1;
    if (state == 0) {
        YLIBCProcExec("/bin/rm", "-Rf", szPath, nullptr);
        if (mkdir(szPath, 0777) != 0) {
            YLOG_ERR("Failed to mkdir , path=%s\n", szPath);
            YLIB_SET_ERR(YLIB_ERR_WRITE);
            return -1;
        }
    }
    ylib::UniqueFd fd(open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid() || fchmod(fd.Get(), 0777) != 0) {
        YLOG_ERR("Failed to mkdir , path=%s\n", szPath);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    return 0;
}

// The name-length walk: the entry whose last component is too long for an
// encrypted folder's enciphered names.
thread_local bool tlNameTooLong = false;

int ShareNameLengthCheck(const char *szPath, const struct stat *, int type, struct FTW *ftw)
{
    const char *last = szPath + ftw->base;
    if (std::strlen(last) <= 143) return 0;
    const bool folder = type == FTW_D || type == FTW_DNR || type == FTW_DP;
    ZELKLogSet1(1, 3, folder ? kEventFolderNameLong : kEventFileNameLong, szPath, "", "", "");
    YLIB_SET_ERR(kErrNameTooLong);
    tlNameTooLong = true;
    return 1;
}

// Within a batch, a key is read from the file once, until it is written.
std::string ReadKey(const char *szKey, std::size_t cb, int &rc)
{
    auto *const batch = zelk::share::set::ShareSetBatch::Current();
    if (batch != nullptr) {
        if (const auto *known = batch->KnownInfoKey(szKey, cb)) {
            rc = known->rc;
            return known->value;
        }
    }
    std::string value(cb, '\0');
    rc = YLIBCFileGetKeyValue(YLIB_INFO_CONF, szKey, value.data(), static_cast<int>(cb), 0);
    value.resize(rc > 0 ? std::strlen(value.c_str()) : 0);
    if (batch != nullptr && rc >= 0) batch->RememberInfoKey(szKey, cb, value, rc);
    return value;
}

// A key ReadKey may have kept in the batch is about to be written.
void ForgetKey(const char *szKey)
{
    if (auto *const batch = zelk::share::set::ShareSetBatch::Current())
        batch->ForgetInfoKey(szKey);
}

// The USB or SD copy destination names the share: it follows the change.
// false when it could not be read or set.
bool FollowCopyDestination(const char *szSupport, const char *szKey, int kind,
                           const char *szOldName, const ZELKSHARE *pShare, const char *szWhat)
{
    if (YLIBCINFOIsDefaultYes(szSupport) != 1) return true;
    int rc = 0;
    const std::string folder = ReadKey(szKey, 492, rc);
    if (rc < 0) {
        YLOG_ERR("Failed to get %s destination folder", szWhat);
        return false;
    }
    if (folder != szOldName) return true;
    ForgetKey(szKey);
    if (USBCopySetDestFolder(kind, pShare) != 0) {
        YLOG_ERR("Failed to get %s destination folder", szWhat);
        return false;
    }
    return true;
}

// The "<path>_bkp<seconds>" folder an encryption renamed the plain data to
// and had not yet emptied into the encrypted folder; the newest when there
// are several; empty when there is none. Only real folders count.
std::string InterruptedEncryptionSource(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::string parent = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + "_bkp";
    ylib::UniqueFd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) return {};
    const std::unique_ptr<DIR, int (*)(DIR *)> d(fdopendir(dir.Get()), closedir);
    if (!d) return {};
    dir.Release();  // the stream owns it now
    std::string best;
    long long bestStamp = -1;
    while (const struct dirent *e = readdir(d.get())) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st {};
        if (fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const long long stamp = std::stoll(digits);
        if (stamp > bestStamp) {
            bestStamp = stamp;
            best = parent + "/" + name;
        }
    }
    return best;
}

struct EncReq {
    ZELKSHAREENC req{};
    EncReq(const char *szName, PZELKSHARE pShare)
    {
        std::snprintf(req.szName, sizeof req.szName, "%s", szName != nullptr ? szName : "");
        req.pShare = pShare;
    }
    ~EncReq() { explicit_bzero(req.szPassphrase, sizeof req.szPassphrase); }
};

// Mounts the share's new encrypted folder with the key it was stored with,
// so the data can be copied in through it.
int UnlockNewlyEncrypted(PZELKSHARE pShare)
{
    pShare->flags |= ZELKSHARE_FLAG_ENC_LOCKED;
    EncReq enc(pShare->szName, pShare);
    enc.req.keyAction = ZELK_SHARE_KEY_FROM_KEY;
    enc.req.lenEncKey = static_cast<int16_t>(pShare->lenEncKey);
    if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_UNLOCK, &enc.req) != 0) {
        YLOG_ERR("decrypt share [%s] failed.", pShare->szName);
        return -1;
    }
    return 0;
}

}  // namespace

int ShareForbidForMove(PZELKSHAREDB pDb, PZELKSHARE pOld, const char *szOldName)
{
    pOld->flags |= ZELKSHARE_FLAG_FORBIDDEN;
    if (ZELKShareDBSet(pDb, szOldName, pOld) != 0 || ZELKShareDBDump(pDb) != 0) return -1;
    // Clients connected to the share see it go before its data moves.
    sleep(1);
    ZELKServiceFileServicesReload();
    return 0;
}

int ShareSetNew(PZELKSHAREDB pDb, PZELKSHARE pShare)
{
    PZELKSHARE raw = nullptr;
    {
        const ylib::ErrorStateKeeper keep;
        if (ZELKShareDBGet(pDb, pShare->szName, &raw) == 0) {
            ZELKShareFree(raw);
            YLOG_ERR("Share named %s exised", pShare->szName);
            YLIB_SET_ERR(ZELK_ERR_SHARE_EXISTS);
            return -1;
        }
        ZELKShareFree(raw);
    }
    if (MakeShareFolder(pShare->szPath) != 0) return -1;
    if ((pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        if (ShareCheckAndSetWriteBio(pShare->szPath) != 0)
            YLOG_ERR("Failed to Check and Set write bio of share[%s]", pShare->szName);
        EncReq enc(pShare->szName, pShare);
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &enc.req) != 0) {
            YLOG_ERR("get encpath [%s] failed.", pShare->szName);
            return -1;
        }
        if (MakeShareFolder(enc.req.szEncPath) != 0) return -1;
    }
    return ZELKShareDBSet(pDb, nullptr, pShare);
}

int ShareSetUpdate(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress)
{
    if (pDb == nullptr || szOldName == nullptr || pShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    PZELKSHARE raw = nullptr;
    if (ZELKShareDBGet(pDb, szOldName, &raw) != 0) {
        ZELKShareFree(raw);
        YLOG_ERR("Failed to get share naming %s", szOldName);
        return -1;
    }
    ShareBlock old(raw);
    if (old->szPath == nullptr || old->szPath[0] == '\0') {
        YLOG_ERR("There is no path configuration in share %s", szOldName);
        YLIB_SET_ERR(YLIB_ERR_MISSING);
        return -1;
    }
    const std::string oldPath = old->szPath;
    const std::string newPath = pShare->szPath;
    const uint32_t oldEnc = old->flags & ZELKSHARE_FLAG_ENC_MASK;
    bool hasMounts = false;
    if (oldEnc == 0) {
        const ylib::ErrorStateKeeper keep;
        const int r = ZELKFSHasMountPoint(oldPath.c_str());
        if (r < 0)
            YLOG_ERR("Fail to check ZELKFSHasMountPoint(%s)[0x%04X %s:%d]", oldPath.c_str(),
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        hasMounts = r == 1;
    }
    const bool decrypt = oldEnc == ZELKSHARE_FLAG_ENC_MOUNTED &&
                         (pShare->flags & ZELKSHARE_FLAG_STATUS_MASK) == 0;
    const bool toMounted = (pShare->flags & ZELKSHARE_FLAG_ENC_MASK) == ZELKSHARE_FLAG_ENC_MOUNTED;
    // An encryption that stopped part-way (the process killed, the power
    // lost) left the share stored locked and forbidden with its plain data
    // in "_bkp": asking for the encryption again finishes it from there
    // instead of storing a mounted share whose data never arrived.
    std::string resumeFrom;
    if (toMounted && newPath == oldPath && oldEnc == ZELKSHARE_FLAG_ENC_LOCKED &&
        (old->flags & ZELKSHARE_FLAG_FORBIDDEN) != 0)
        resumeFrom = InterruptedEncryptionSource(oldPath);
    const bool resume = !resumeFrom.empty();
    const bool encrypt = (oldEnc == 0 && toMounted) || resume;
    std::string source = oldPath;
    int step = ZELK_SHARE_MOVE_COPY_TO_TMP;
    ZELKCOPYOPT resumeOpt = pProgress != nullptr ? *pProgress : ZELKCOPYOPT{};

    if (resume) {
        // A mount the stopped run left goes first, so the unlock below is
        // the only one: a lock must leave no plain view behind.
        YLIBCProcExec("/bin/umount", "-fk", oldPath.c_str(), nullptr);
        if (UnlockNewlyEncrypted(pShare) != 0) return -1;
        source = resumeFrom;
        step = ZELK_SHARE_MOVE_INTO_ENCRYPTED;
        // Files the stopped copy left half-written are written again.
        resumeOpt.blOverwrite = 1;
        pProgress = &resumeOpt;
    } else if (encrypt) {
        if (ShareCheckAndSetWriteBio(newPath.c_str()) != 0)
            YLOG_ERR("Failed to Check and Set write bio of share[%s]", pShare->szName);
        // Links are not followed: a link to a folder elsewhere is not part
        // of the share and its names are not the share's.
        tlNameTooLong = false;
        if (nftw(oldPath.c_str(), ShareNameLengthCheck, 20, FTW_PHYS) < 0) {
            YLOG_ERR("nftw failed");
            YLIB_SET_ERR(YLIB_ERR_NO_DIR);
            return -1;
        }
        if (tlNameTooLong) {
            YLIB_SET_ERR(kErrNameTooLong);
            return -1;
        }
        if (hasMounts) {
            YLIB_SET_ERR(kErrMountsBelow);
            return -1;
        }
        old->flags |= ZELKSHARE_FLAG_ENC_LOCKED;
        if (ShareForbidForMove(pDb, old.get(), szOldName) != 0) return -1;
        char bkp[4200];
        std::snprintf(bkp, sizeof bkp, "%s_bkp%ld", oldPath.c_str(), static_cast<long>(time(nullptr)));
        if (rename(oldPath.c_str(), bkp) != 0) {
            YLIB_SET_ERR(errno == EROFS ? YLIB_ERR_READ_ONLY_FS : YLIB_ERR_RENAME);
            YLOG_ERR("Failed to rename[%s]->[%s], errno=%m", oldPath.c_str(), bkp);
            return -1;
        }
        {
            const ylib::ErrorStateKeeper keep;
            ZELKEARename(oldPath.c_str(), bkp, -1, nullptr);
        }
        if (UnlockNewlyEncrypted(pShare) != 0) return -1;
        source = bkp;
        step = ZELK_SHARE_MOVE_INTO_ENCRYPTED;
    } else if (!decrypt && (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        pShare->lenEncKey = old->lenEncKey;
    }

    enum class Moved { None, Rename, Copy } moved = Moved::None;
    bool noData = false;
    if (source != newPath || decrypt) {
        if (hasMounts) {
            YLIB_SET_ERR(kErrMountsBelow);
            return -1;
        }
        if (!IsNormalVolumePath(source) || !IsNormalVolumePath(newPath)) {
            YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
            return -1;
        }
        if (ShareCheckAndSetWriteBio(newPath.c_str()) != 0)
            YLOG_ERR("Failed to Check and Set write bio of share[%s]", pShare->szName);
        char oldVol[64] = {}, newVol[64] = {};
        if (ZELKShareVolPathGet(source.c_str(), oldVol, sizeof oldVol) != 0 ||
            ZELKShareVolPathGet(newPath.c_str(), newVol, sizeof newVol) != 0) {
            YLOG_ERR("Illegal path old:[%s], new:[%s]", source.c_str(), newPath.c_str());
            return -1;
        }
        if (std::strcmp(oldVol, newVol) == 0 && !encrypt && !decrypt) {
            moved = Moved::Rename;
        } else {
            moved = Moved::Copy;
            if ((oldEnc & ZELKSHARE_FLAG_ENC_MOUNTED) != 0 && !encrypt &&
                ZELKShareCheckFolderState(oldPath.c_str()) != 1) {
                noData = true;
            } else if (oldEnc == 0 && !encrypt && !decrypt &&
                       ZELKShareCheckFolderState(oldPath.c_str()) == 0 &&
                       ZELKShareCheckFolderState(newPath.c_str()) == 1) {
                // A move stopped after it put the data in place and before
                // the new record was written: the data is already at the
                // new path and only the record is left to store.
                noData = true;
            } else {
                if (!encrypt && ShareForbidForMove(pDb, old.get(), szOldName) != 0) return -1;
                if (ShareMove(source.c_str(), newPath.c_str(), step, pProgress) != 0) {
                    YLOG_ERR("Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", step,
                             source.c_str(), newPath.c_str());
                    if (!encrypt) {
                        const ylib::ErrorStateKeeper keep;
                        ShareMove(source.c_str(), newPath.c_str(), ZELK_SHARE_MOVE_TMP_REMOVE,
                                      nullptr);
                    }
                    return -1;
                }
            }
        }
    }

    if (ZELKShareDBSet(pDb, szOldName, pShare) != 0) {
        if (moved == Moved::Copy && !noData && !encrypt) {
            const ylib::ErrorStateKeeper keep;
            ShareMove(source.c_str(), newPath.c_str(), ZELK_SHARE_MOVE_TMP_REMOVE, nullptr);
        }
        return -1;
    }

    // The record now names the new path: whatever follows, the data goes
    // there too, or the share would point at a folder that is not there.
    ylib::FirstFailure failure;

    if (YLIBCINFOIsDefaultYes("supportNFS") == 1 && moved != Moved::None) {
        const ylib::ErrorStateKeeper keep;
        if (ZELKNFSRuleChangePath("/etc/exports", oldPath.c_str(), newPath.c_str()) != 0)
            YLOG_ERR("Failed to change path from %s to %s", oldPath.c_str(), newPath.c_str());
    }
    if (!FollowCopyDestination("sdcopy", "sdcopyfolder", 2, szOldName, pShare, "SDCopy") ||
        !FollowCopyDestination("usbcopy", "usbcopyfolder", 1, szOldName, pShare, "USBCopy")) {
        failure.Fail();
    }
    if (!failure.Failed()) {
        int rc = 0;
        const std::string root = ReadKey("ftpanonymousroot", 492, rc);
        if (rc < 0) {
            YLOG_ERR("YLIBCFileGetKeyValue failed!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
            failure.Fail();
        } else if (rc > 0 && YLIBCUnicodeUTF8StrCaseCmp(root.c_str(), szOldName) == 0) {
            ForgetKey("ftpanonymousroot");
            if (YLIBCFileSetKeyValue(YLIB_INFO_CONF, "ftpanonymousroot", pShare->szName,
                                     "%s=\"%s\"\n") != 1) {
                YLOG_ERR("YLIBCFileGetKeyValue failed!! zelkerr=[0x%04X]", YLIBCErrorGetCode());
                failure.Fail();
            }
        }
    }
    if (!failure.Failed()) {
        const ylib::ErrorStateKeeper keep;
        int rc = 0;
        std::string def = ReadKey("defshare", 32, rc);
        const bool absent = rc <= 0 || def.empty();
        if (absent) def = "public";
        const char *write = def == szOldName ? pShare->szName : absent ? "public" : nullptr;
        if (write != nullptr) ForgetKey("defshare");
        if (write != nullptr &&
            YLIBCFileSetKeyValue(YLIB_INFO_CONF, "defshare", write, "%s=\"%s\"\n") != 1)
            YLOG_ERR("Failed to set key value(%s=\"%s\").", "defshare", write);
        if (ZELKServiceShareUpdate(szOldName, pShare->szName, pShare->szPath) != 0)
            YLOG_ERR("Failed to update service linke from %s to %s.", szOldName, pShare->szName);
    }
    if (!failure.Failed() && decrypt) {
        const ylib::ErrorStateKeeper keep;
        old->flags &= ~static_cast<uint32_t>(0x1);
        EncReq enc(pShare->szName, old.get());
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_CLEANUP, &enc.req) != 0)
            YLOG_ERR("Delete old data failed.");
    } else if (!failure.Failed() && encrypt) {
        const ylib::ErrorStateKeeper keep;
        if ((pShare->flags & ZELKSHARE_FLAG_AUTODECRYPT) == 0) {
            EncReq enc(pShare->szName, pShare);
            enc.req.keyAction = ZELK_SHARE_KEY_FROM_KEY;
            if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &enc.req) != 0)
                YLOG_ERR("Key re-encrypt failed.");
        }
    } else if (!failure.Failed() && (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        if (moved != Moved::None) {
            EncReq newEnc(pShare->szName, pShare);
            EncReq oldEnc2(old->szName, old.get());
            if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &newEnc.req) != 0 ||
                ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &oldEnc2.req) != 0) {
                YLOG_ERR("get encpath [%s] failed.", pShare->szName);
                failure.Fail();
            } else if (moved == Moved::Rename) {
                if (YLIBCFileRename(oldEnc2.req.szEncPath, newEnc.req.szEncPath) != 0) {
                    YLOG_ERR("Failed to move data: old path: %s, new path: %s", oldEnc2.req.szEncPath,
                             newEnc.req.szEncPath);
                    failure.Fail();
                }
            } else if (ShareMove(oldEnc2.req.szEncPath, newEnc.req.szEncPath,
                                     ZELK_SHARE_MOVE_ALL, pProgress) != 0) {
                YLOG_ERR("Failed to move data: old path: %s, new path: %s", oldEnc2.req.szEncPath,
                         newEnc.req.szEncPath);
                failure.Fail();
            }
        }
        // The key file is wrapped under a pass phrase made from the name:
        // a new name needs it rewrapped even where the folder stays.
        if (!failure.Failed()) {
            EncReq enc(pShare->szName, old.get());
            if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &enc.req) != 0) {
                YLOG_ERR("Failed to rename encrypted key [%s] -> [%s].", old->szName, pShare->szName);
                failure.Fail();
            }
        }
    }

    if (moved == Moved::Copy && !noData && !encrypt) {
        const ylib::ErrorStateKeeper keep;
        if (ShareMove(source.c_str(), newPath.c_str(), ZELK_SHARE_MOVE_FROM_TMP, nullptr) != 0)
            YLOG_ERR("Failed to Move tmp data to new share: old path: %s, new path: %s",
                     source.c_str(), newPath.c_str());
    } else if (moved == Moved::Rename) {
        if (YLIBCFileRename(oldPath.c_str(), newPath.c_str()) != 0) {
            YLOG_ERR("Failed to rename[%s]->[%s], errno=%m", oldPath.c_str(), newPath.c_str());
            failure.Fail();
        } else {
            const ylib::ErrorStateKeeper keep;
            ZELKEARename(oldPath.c_str(), newPath.c_str(), -1, nullptr);
        }
    }
    failure.Restore();
    return failure.Result();
}

}  // namespace zelk::share::set
