#include "shares/internal/share_set_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/internal/atomic_file.h"
#include "core/internal/error_keep.h"
#include "core/internal/first_failure.h"
#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "core/internal/tree_remove.h"
#include "core/internal/tree_walk.h"
#include "ylib_bdb.h"
#include "ylib_lock.h"
#include "shares/internal/share_delete_plugin.h"
#include "shares/internal/share_move_areas.h"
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
        ylib::tree::RemoveTree(szPath);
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

// Longer names do not fit an encrypted folder's enciphered names.
constexpr std::size_t kMaxPlainName = 143;

// A name too long to encipher: logged with its path as a folder's or a
// file's, the change refused.
void TooLong(bool folder, const std::string &path)
{
    ZELKLogSet1(1, 3, folder ? kEventFolderNameLong : kEventFileNameLong, path.c_str(), "", "", "");
    YLIB_SET_ERR(kErrNameTooLong);
}

// Whether the folder open at fd holds a name too long to encipher (the
// first is logged); nullopt when it cannot be read.
std::optional<bool> LongNameIn(int fd, const std::string &shown)
{
    std::vector<std::string> names;
    if (!ylib::tree::EntryNames(fd, names)) return std::nullopt;
    for (const std::string &name : names) {
        if (name.size() <= kMaxPlainName) continue;
        struct stat st {};
        TooLong(fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode),
                shown + "/" + name);
        return true;
    }
    return false;
}

// The share's tree, walked by descriptor (a link is an entry of its own,
// never followed: a folder it names elsewhere is not the share's): 0 when
// every name can be enciphered; -1 with the error state set.
int CheckNameLengths(const std::string &root)
{
    const std::size_t slash = root.find_last_of('/');
    if (root.size() - (slash == std::string::npos ? 0 : slash + 1) > kMaxPlainName) {
        TooLong(true, root);
        return -1;
    }
    const ylib::UniqueFd fd(open(root.c_str(), ylib::tree::kFolderOpen));
    std::optional<bool> found = fd.Valid() ? LongNameIn(fd.Get(), root) : std::nullopt;
    bool walked = found.has_value();
    if (walked && !*found)
        walked = ylib::tree::ForEachFolderAt(fd.Get(), root, [&](const ylib::tree::Folder &f) {
            if (found != false) return false;
            found = LongNameIn(f.fd, f.path);
            return found == false;
        });
    if (found == true) return -1;
    if (!walked || !found.has_value()) {
        YLOG_ERR("Failed to read the names below %s", root.c_str());
        YLIB_SET_ERR(YLIB_ERR_NO_DIR);
        return -1;
    }
    return 0;
}

// A key ReadInfoKey may have kept in the batch is about to be written.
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
    const std::string folder = ReadInfoKey(szKey, 492, rc);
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

namespace {

enum class Moved { None, Rename, Copy };

// What a change of a stored share does, decided before anything changes.
struct UpdatePlan {
    ShareBlock old;
    std::string oldPath, newPath;
    std::string source;  // where the data comes from
    bool decrypt = false, encrypt = false, resume = false;
    int step = ZELK_SHARE_MOVE_COPY_TO_TMP;
    ZELKCOPYOPT resumeOpt{};
    ZELKCOPYOPT *progress = nullptr;
    Moved moved = Moved::None;
    // A copy with nothing to copy: a locked share has no plain folder, a
    // move stopped after it put the data in place and before the new record
    // was stored, or an encryption stopped after its copy.
    bool noData = false;
    // A rename stopped after the folder moved and before the new record
    // was stored: only the record is left to store. For a copy: the data
    // is at the new path (noData too).
    bool inPlace = false;
    // A decryption whose plain copy is whole already: it is not made again.
    bool copied = false;
    // A decryption's copy that could not be put in place stays in the copy
    // area.
    bool kept = false;
};

// Whether the encrypted share's lower folder is there.
bool LowerFolderMade(PZELKSHARE pShare)
{
    const ylib::ErrorStateKeeper keep;
    EncReq enc(pShare->szName, pShare);
    return ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &enc.req) == 0 &&
           ZELKShareCheckFolderState(enc.req.szEncPath) == 1;
}

}  // namespace

Volumes VolumesOf(const std::string &from, const std::string &to)
{
    const ylib::ErrorStateKeeper keep;
    char fromVol[64] = {}, toVol[64] = {};
    if (ZELKShareVolPathGet(from.c_str(), fromVol, sizeof fromVol) != 0 ||
        ZELKShareVolPathGet(to.c_str(), toVol, sizeof toVol) != 0)
        return Volumes::unknown;
    return std::strcmp(fromVol, toVol) == 0 ? Volumes::same : Volumes::other;
}

namespace {

bool FolderMoved(const std::string &from, const std::string &to)
{
    return ZELKShareCheckFolderState(from.c_str()) == 0 && ZELKShareCheckFolderState(to.c_str()) == 1;
}

// Reads the stored share and decides the kind of change and how its data
// moves; refuses what may not happen. Nothing is changed yet.
int PlanUpdate(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress,
               UpdatePlan &plan)
{
    PZELKSHARE raw = nullptr;
    if (ZELKShareDBGet(pDb, szOldName, &raw) != 0) {
        ZELKShareFree(raw);
        YLOG_ERR("Failed to get share naming %s", szOldName);
        return -1;
    }
    plan.old.reset(raw);
    const ZELKSHARE &old = *plan.old;
    if (old.szPath == nullptr || old.szPath[0] == '\0') {
        YLOG_ERR("There is no path configuration in share %s", szOldName);
        YLIB_SET_ERR(YLIB_ERR_MISSING);
        return -1;
    }
    plan.oldPath = old.szPath;
    plan.newPath = pShare->szPath;
    plan.source = plan.oldPath;
    plan.progress = pProgress;
    const uint32_t oldEnc = old.flags & ZELKSHARE_FLAG_ENC_MASK;
    // Mounts below the old path stop only a change that moves or converts
    // the data: a change of settings alone never reads the mount table
    // (an upgrade changing every share read it once per share).
    std::optional<bool> mounts;
    const auto mountsBelow = [&] {
        if (oldEnc != 0)
            return false;
        if (mounts)
            return *mounts;
        const ylib::ErrorStateKeeper keep;
        const int r = ZELKFSHasMountPoint(plan.oldPath.c_str());
        if (r < 0)
            YLOG_ERR("Fail to check ZELKFSHasMountPoint(%s)[0x%04X %s:%d]", plan.oldPath.c_str(),
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        mounts = r == 1;
        return *mounts;
    };
    plan.decrypt = oldEnc == ZELKSHARE_FLAG_ENC_MOUNTED &&
                   (pShare->flags & ZELKSHARE_FLAG_STATUS_MASK) == 0;
    const bool toMounted = (pShare->flags & ZELKSHARE_FLAG_ENC_MASK) == ZELKSHARE_FLAG_ENC_MOUNTED;
    // An encryption that stopped part-way (the process killed, the power
    // lost) left the share stored locked and forbidden with its plain data
    // in "_bkp": asking for the encryption again finishes it from there
    // instead of storing a mounted share whose data never arrived.
    // Stopped before its plain folder was renamed aside (no encrypted
    // folder made yet), it starts afresh: only an encryption stores a share
    // locked and forbidden. Stopped once "_bkp" had left (all its data
    // copied in), only the mount and what follows it are left.
    std::string resumeFrom;
    bool stopped = false, restart = false;
    if (toMounted && plan.newPath == plan.oldPath && oldEnc == ZELKSHARE_FLAG_ENC_LOCKED &&
        (old.flags & ZELKSHARE_FLAG_FORBIDDEN) != 0) {
        stopped = true;
        resumeFrom = InterruptedEncryptionSource(plan.oldPath);
        restart = resumeFrom.empty() && ZELKShareCheckFolderState(plan.oldPath.c_str()) == 1 &&
                  !LowerFolderMade(plan.old.get());
    }
    plan.resume = stopped && !restart;
    plan.encrypt = (oldEnc == 0 && toMounted) || stopped;

    if (plan.resume) {
        plan.noData = resumeFrom.empty();
        if (!plan.noData) plan.source = resumeFrom;
        plan.step = ZELK_SHARE_MOVE_INTO_ENCRYPTED;
        // Files the stopped copy left half-written are written again.
        plan.resumeOpt = pProgress != nullptr ? *pProgress : ZELKCOPYOPT{};
        plan.resumeOpt.blOverwrite = 1;
        plan.progress = &plan.resumeOpt;
    } else if (plan.encrypt) {
        if (CheckNameLengths(plan.oldPath) != 0) return -1;
        if (mountsBelow()) {
            YLIB_SET_ERR(kErrMountsBelow);
            return -1;
        }
        plan.step = ZELK_SHARE_MOVE_INTO_ENCRYPTED;
    } else if (!plan.decrypt && (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        pShare->lenEncKey = old.lenEncKey;
    }

    // An encryption moves the data out of the way and back in.
    if (!plan.encrypt && plan.source == plan.newPath && !plan.decrypt) return 0;
    if (mountsBelow()) {
        YLIB_SET_ERR(kErrMountsBelow);
        return -1;
    }
    if (!IsNormalVolumePath(plan.source) || !IsNormalVolumePath(plan.newPath)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const Volumes volumes = VolumesOf(plan.source, plan.newPath);
    if (volumes == Volumes::unknown) {
        YLOG_ERR("Illegal path old:[%s], new:[%s]", plan.source.c_str(), plan.newPath.c_str());
        YLIB_SET_ERR(ZELK_ERR_SHARE_NOT_ON_VOLUME);
        return -1;
    }
    if (volumes == Volumes::same && !plan.encrypt && !plan.decrypt) {
        plan.moved = Moved::Rename;
        plan.inPlace = FolderMoved(plan.oldPath, plan.newPath);
        return 0;
    }
    plan.moved = Moved::Copy;
    if ((oldEnc & ZELKSHARE_FLAG_ENC_MOUNTED) != 0 && !plan.encrypt)
        plan.noData = ZELKShareCheckFolderState(plan.oldPath.c_str()) != 1;
    else if (oldEnc == 0 && !plan.encrypt && !plan.decrypt)
        plan.noData = plan.inPlace = FolderMoved(plan.oldPath, plan.newPath);
    return 0;
}

// Whether a file system is mounted at the path itself.
bool Mounted(const std::string &path)
{
    const ylib::ErrorStateKeeper keep;
    FS_INFO *info = nullptr;
    const int found = FSInfoGet(path.c_str(), &info);
    if (info != nullptr) FSInfoFree(info);
    return found == 1;
}

// Takes the data out of its old place: an encryption puts the share out
// of reach, renames the plain folder aside and mounts the new encrypted
// one; a copy goes into the copy area (or, for an encryption, straight
// into the encrypted folder). A rename waits until the record is stored.
int MoveData(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare, UpdatePlan &plan)
{
    // A decryption copies the plain view the mount gives: a share path that
    // is no mount (the share was locked, or the power went since) shows an
    // empty folder, and copying that would cost the encrypted folder's data.
    if (plan.decrypt && !plan.copied && !Mounted(plan.oldPath)) {
        YLOG_ERR("The plain view of share %s is not mounted; nothing to decrypt from.", szOldName);
        YLIB_SET_ERR(ZELK_ERR_SHARE_COPY);
        return -1;
    }
    if (plan.resume) {
        // A mount the stopped run left goes first, so the unlock below is
        // the only one: a lock must leave no plain view behind.
        YLIBCProcExec("/bin/umount", "-fk", plan.oldPath.c_str(), nullptr);
        if (UnlockNewlyEncrypted(pShare) != 0) return -1;
        // The plain data a stopped run had moved aside into "@tmp" after
        // copying it in, and not yet removed there.
        const ylib::ErrorStateKeeper keep;
        for (const std::string &aside : zelk::share::del::MovedAside(plan.oldPath, "_bkp"))
            if (SHAREIRemoveDir(aside.c_str(), 0) < 0)
                YLOG_ERR("Failed to remove the dir which path=%s and type = [0]", aside.c_str());
    } else if (plan.encrypt) {
        if (ShareCheckAndSetWriteBio(plan.newPath.c_str()) != 0)
            YLOG_ERR("Failed to Check and Set write bio of share[%s]", pShare->szName);
        plan.old->flags |= ZELKSHARE_FLAG_ENC_LOCKED;
        if (ShareForbidForMove(pDb, plan.old.get(), szOldName) != 0) return -1;
        char bkp[4200];
        std::snprintf(bkp, sizeof bkp, "%s_bkp%ld", plan.oldPath.c_str(),
                      static_cast<long>(time(nullptr)));
        if (rename(plan.oldPath.c_str(), bkp) != 0) {
            YLIB_SET_ERR(errno == EROFS ? YLIB_ERR_READ_ONLY_FS : YLIB_ERR_RENAME);
            YLOG_ERR("Failed to rename[%s]->[%s], errno=%m", plan.oldPath.c_str(), bkp);
            return -1;
        }
        {
            const ylib::ErrorStateKeeper keep;
            ZELKEARename(plan.oldPath.c_str(), bkp, -1, nullptr);
        }
        if (UnlockNewlyEncrypted(pShare) != 0) return -1;
        plan.source = bkp;
    }
    if (plan.moved == Moved::None) return 0;
    if (ShareCheckAndSetWriteBio(plan.newPath.c_str()) != 0)
        YLOG_ERR("Failed to Check and Set write bio of share[%s]", pShare->szName);
    if (plan.moved != Moved::Copy || plan.noData || plan.copied) return 0;
    if (!plan.encrypt && ShareForbidForMove(pDb, plan.old.get(), szOldName) != 0) return -1;
    if (ShareMove(plan.source.c_str(), plan.newPath.c_str(), plan.step, plan.progress) != 0) {
        YLOG_ERR("Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s", plan.step,
                 plan.source.c_str(), plan.newPath.c_str());
        if (!plan.encrypt) {
            const ylib::ErrorStateKeeper keep;
            ShareMove(plan.source.c_str(), plan.newPath.c_str(), ZELK_SHARE_MOVE_TMP_REMOVE, nullptr);
        }
        return -1;
    }
    return 0;
}

// The encryption of a share being decrypted cleaned up: its plain view
// unmounted, its keys gone and its lower folder at the share path, which
// the copy then replaces. Done again it finds what is done and leaves it.
// false (logged) while the plain view stays mounted (its umount died) or
// the lower folder cannot take the share path: the copy then stays whole
// in the copy area, and the record with it.
bool CleanUpEncrypted(const char *szName, ZELKSHARE &old)
{
    // A locked share is cleaned up as a mounted one, so its view goes.
    old.flags &= ~static_cast<uint32_t>(0x1);
    EncReq enc(szName, &old);
    if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_CLEANUP, &enc.req) == 0) return true;
    YLOG_ERR("Delete old data failed.");
    return false;
}

// A decryption's whole copy from the copy area to the share path. false
// (logged, the copy kept in the area) when it could not be put there.
bool PutDecryptedCopy(const std::string &source, const std::string &target)
{
    if (ShareMove(source.c_str(), target.c_str(), ZELK_SHARE_MOVE_FROM_TMP, nullptr) == 0)
        return true;
    YLOG_ERR("Failed to Move tmp data to new share: old path: %s, new path: %s", source.c_str(),
             target.c_str());
    return false;
}

bool CopiedToTmp(const UpdatePlan &plan)
{
    return plan.moved == Moved::Copy && !plan.noData && !plan.encrypt;
}

// A decryption's whole plain copy takes the share path: the share is
// locked, its keys go and its lower folder takes the share path (the clean
// up of the encryption), then the copy replaces it there. Done again after
// a kill, it finds where the copy is: still in the copy area (each step
// then finds what is done and leaves it), or at the share path already,
// where only the emptied copy area is left to remove. The encrypted folder
// goes only while the copy is whole in the area. A copy that could not be
// put in place stays there, and so does the record, for the retry.
int PlaceDecrypted(PZELKSHARE pShare, UpdatePlan &plan)
{
    move::Area area;
    if (!move::VolumeArea(plan.newPath, area)) return -1;
    if (!move::OpenArea(area).Valid()) {
        const ylib::ErrorStateKeeper keep;
        if (move::AreaExists(area) && SHAREIRemoveDir(area.path().c_str(), 0) < 0)
            YLOG_ERR("Failed to remove the dir which path = %s and type = [0]", area.path().c_str());
        (void)move::ChmodFolder(plan.newPath, 0777);
        return 0;
    }
    plan.kept = !CleanUpEncrypted(pShare->szName, *plan.old) ||
                !PutDecryptedCopy(plan.source, plan.newPath);
    return plan.kept ? -1 : 0;
}

// A same-volume rename's folders take the new path: an encrypted share's
// lower folder, then the share folder. One that took it already is left,
// so a rename stopped between the two, or failed at one, is finished by
// doing it again. false (logged) when one could not take it.
bool RenameFolders(const ZELKSHARE &old, const ZELKSHARE &next)
{
    ylib::FirstFailure failure;
    if ((next.flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        ZELKSHARE oldCopy = old, nextCopy = next;
        EncReq newEnc(next.szName, &nextCopy);
        EncReq oldEnc(old.szName, &oldCopy);
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &newEnc.req) != 0 ||
            ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &oldEnc.req) != 0) {
            YLOG_ERR("get encpath [%s] failed.", next.szName);
            failure.Fail();
        } else if (!FolderMoved(oldEnc.req.szEncPath, newEnc.req.szEncPath) &&
                   YLIBCFileRename(oldEnc.req.szEncPath, newEnc.req.szEncPath) != 0) {
            YLOG_ERR("Failed to move data: old path: %s, new path: %s", oldEnc.req.szEncPath,
                     newEnc.req.szEncPath);
            failure.Fail();
        }
    }
    if (!FolderMoved(old.szPath, next.szPath) && YLIBCFileRename(old.szPath, next.szPath) != 0) {
        YLOG_ERR("Failed to rename[%s]->[%s], errno=%m", old.szPath, next.szPath);
        failure.Fail();
    } else {
        const ylib::ErrorStateKeeper keep;
        ZELKEARename(old.szPath, next.szPath, -1, nullptr);
    }
    failure.Restore();
    return !failure.Failed();
}

// Puts the data at the new path once the record names it: a decryption's
// copy replaces its encrypted folder (above), a move's copy leaves the copy
// area, a renamed share's folder (and an encrypted share's lower folder)
// takes its new name. The record now names the new path: whatever fails,
// the rest goes on. A rename that failed keeps its record, for the retry
// or the next share change to finish.
int PlaceData(PZELKSHARE pShare, UpdatePlan &plan)
{
    if (plan.decrypt) return PlaceDecrypted(pShare, plan);
    if (plan.encrypt) return 0;
    if (plan.moved == Moved::Rename) {
        plan.kept = !RenameFolders(*plan.old, *pShare);
        return plan.kept ? -1 : 0;
    }
    ylib::FirstFailure failure;
    if (plan.moved != Moved::None && (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        EncReq newEnc(pShare->szName, pShare);
        EncReq oldEnc(plan.old->szName, plan.old.get());
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &newEnc.req) != 0 ||
            ZELKShareEncryptionAction(ZELK_SHARE_ENC_LOWER, &oldEnc.req) != 0) {
            YLOG_ERR("get encpath [%s] failed.", pShare->szName);
            failure.Fail();
        } else if (ShareMove(oldEnc.req.szEncPath, newEnc.req.szEncPath, ZELK_SHARE_MOVE_ALL,
                             plan.progress) != 0) {
            YLOG_ERR("Failed to move data: old path: %s, new path: %s", oldEnc.req.szEncPath,
                     newEnc.req.szEncPath);
            failure.Fail();
        }
    }
    if (CopiedToTmp(plan)) {
        // A copy that could not leave the copy area stays there whole, and
        // the old folder beside it; the record stays for the retry.
        if (ShareMove(plan.source.c_str(), plan.newPath.c_str(), ZELK_SHARE_MOVE_FROM_TMP, nullptr) != 0) {
            YLOG_ERR("Failed to Move tmp data to new share: old path: %s, new path: %s",
                     plan.source.c_str(), plan.newPath.c_str());
            plan.kept = true;
            failure.Fail();
        }
    } else if (plan.moved == Moved::Copy && plan.inPlace) {
        // A move stopped after it put the data in place may have left the
        // old folder moved aside into "@tmp" and not yet removed there.
        const ylib::ErrorStateKeeper keep;
        for (const std::string &aside : zelk::share::del::MovedAside(plan.oldPath))
            if (SHAREIRemoveDir(aside.c_str(), 0) < 0)
                YLOG_ERR("Failed to remove the dir which path=%s and type = [0]", aside.c_str());
    }
    failure.Restore();
    return failure.Result();
}

// The pending-change record of the change as it now stands. 0; -1.
int Record(const ShareChange &change, const ZELKSHARE &next)
{
    PendingChange record{change.old, ShareFields::Of(next), change.encrypt, change.decrypt};
    record.copied = change.copied;
    return WritePendingChange(record);
}

}  // namespace

int ShareSetUpdate(PZELKSHAREDB pDb, const char *szOldName, PZELKSHARE pShare,
                   ZELKCOPYOPT *pProgress, ShareChange &change)
{
    if (pDb == nullptr || szOldName == nullptr || pShare == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    UpdatePlan plan;
    if (PlanUpdate(pDb, szOldName, pShare, pProgress, plan) != 0) return -1;
    change.old = ShareFields::Of(*plan.old);
    change.encrypt = plan.encrypt;
    change.decrypt = plan.decrypt;
    // A change with follow-ups is recorded before its first file changes:
    // killed anywhere before its last follow-up, the next share change
    // finishes it.
    change.copied = change.copied && plan.decrypt;
    plan.copied = change.copied;
    // A change that cannot be recorded is not begun.
    if (change.HasFollowUps(*pShare)) {
        if (Record(change, *pShare) != 0) return -1;
        change.recorded = true;
    }
    if (MoveData(pDb, szOldName, pShare, plan) != 0) return -1;
    // The decryption's copy is whole: the record says so before anything
    // of the encrypted folder goes, and a copy it cannot say so of is not
    // used.
    bool failed = false;
    if (plan.decrypt && !change.copied && CopiedToTmp(plan)) {
        change.copied = true;
        failed = change.recorded && Record(change, *pShare) != 0;
    }
    if (failed || ZELKShareDBSet(pDb, szOldName, pShare) != 0) {
        // A copy the record said was whole before this run may be all that
        // is left of the data (a killed run may have cleaned up the
        // encrypted folder, or started the put-in-place): it stays.
        if (CopiedToTmp(plan) && !plan.copied) {
            const ylib::ErrorStateKeeper keep;
            // The record stops naming the copy before the copy goes.
            change.copied = false;
            if (!change.recorded || Record(change, *pShare) == 0)
                ShareMove(plan.source.c_str(), plan.newPath.c_str(), ZELK_SHARE_MOVE_TMP_REMOVE,
                          nullptr);
        }
        return -1;
    }
    change.stored = true;
    const int rc = PlaceData(pShare, plan);
    change.kept = plan.kept;
    return rc;
}

bool ShareChange::HasFollowUps(const ZELKSHARE &next) const
{
    return encrypt || decrypt || old.name != next.szName || old.path != next.szPath;
}

int ShareSetFollowUp(const ShareChange &change, const ZELKSHARE *pShare, bool &left)
{
    left = false;
    const char *szOldName = change.old.name.c_str();
    const char *oldPath = change.old.path.c_str();
    // The settings file may be left as it is below: what a writer of it
    // killed before its rename left goes now.
    auto *const batch = ShareSetBatch::Current();
    if (batch == nullptr || !batch->InfoTemporariesSwept())
        ylib::RemoveDeadTemporaries(YLIB_INFO_CONF);
    ylib::FirstFailure failure;
    // Each export file that still names the old path is rewritten: asked
    // again, the step finds the one already moved and leaves it.
    if (YLIBCINFOIsDefaultYes("supportNFS") == 1 && change.old.path != pShare->szPath &&
        ZELKNFSRuleChangePath("/etc/exports", oldPath, pShare->szPath) != 0) {
        YLOG_ERR("Failed to change path from %s to %s", oldPath, pShare->szPath);
        failure.Fail();
    }
    if (!FollowCopyDestination("sdcopy", "sdcopyfolder", 2, szOldName, pShare, "SDCopy") ||
        !FollowCopyDestination("usbcopy", "usbcopyfolder", 1, szOldName, pShare, "USBCopy")) {
        failure.Fail();
    }
    if (!failure.Failed()) {
        int rc = 0;
        const std::string root = ReadInfoKey("ftpanonymousroot", 492, rc);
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
        int rc = 0;
        std::string def = ReadInfoKey("defshare", 32, rc);
        const bool absent = rc <= 0 || def.empty();
        if (absent) def = "public";
        const char *write = def == szOldName ? pShare->szName : absent ? "public" : nullptr;
        if (write != nullptr) ForgetKey("defshare");
        if (write != nullptr &&
            YLIBCFileSetKeyValue(YLIB_INFO_CONF, "defshare", write, "%s=\"%s\"\n") != 1) {
            YLOG_ERR("Failed to set key value(%s=\"%s\").", "defshare", write);
            failure.Fail();
        }
        const ylib::ErrorStateKeeper keep;
        if (ZELKServiceShareUpdate(szOldName, pShare->szName, pShare->szPath) != 0)
            YLOG_ERR("Failed to update service linke from %s to %s.", szOldName, pShare->szName);
    }
    if (!failure.Failed() && change.encrypt) {
        // A key left in the plain form (its tool or its backup's copy died)
        // fails the follow-ups: the record stays, and the retry saves it.
        if ((pShare->flags & ZELKSHARE_FLAG_AUTODECRYPT) == 0) {
            EncReq enc(pShare->szName, const_cast<PZELKSHARE>(pShare));
            enc.req.keyAction = ZELK_SHARE_KEY_FROM_KEY;
            if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_KEY_SAVE, &enc.req) != 0) {
                YLOG_ERR("Key re-encrypt failed.");
                failure.Fail();
            }
        }
    } else if (!failure.Failed() && !change.decrypt &&
               (pShare->flags & ZELKSHARE_FLAG_ENC_MOUNTED) != 0) {
        // The key file is wrapped under a pass phrase made from the name:
        // a new name needs it rewrapped even where the folder stays.
        ShareFields oldFields = change.old;
        ZELKSHARE old = oldFields.Record();
        EncReq enc(pShare->szName, &old);
        if (ZELKShareEncryptionAction(ZELK_SHARE_ENC_RENAME, &enc.req) != 0) {
            YLOG_ERR("Failed to rename encrypted key [%s] -> [%s].", szOldName, pShare->szName);
            failure.Fail();
        }
    }
    // Whatever failed is left for the next share change: the record stays.
    left = failure.Failed();
    failure.Restore();
    return failure.Result();
}

namespace {

enum class Stage { Stored, Old, Gone };

ShareBlock StoredShare(PZELKSHAREDB pDb, const std::string &name)
{
    const ylib::ErrorStateKeeper keep;
    PZELKSHARE raw = nullptr;
    if (ZELKShareDBGet(pDb, name.c_str(), &raw) != 0) {
        ZELKShareFree(raw);
        return {};
    }
    return ShareBlock(raw);
}

// How far the recorded change got: the database (built from the
// configuration) holds its new record, or still the old share, or neither.
Stage StageOf(PZELKSHAREDB pDb, const PendingChange &c)
{
    constexpr uint32_t kState = ZELKSHARE_FLAG_ENC_MASK | ZELKSHARE_FLAG_FORBIDDEN;
    const ShareBlock now = StoredShare(pDb, c.next.name);
    if (now && c.next.name == now->szName && c.next.path == now->szPath &&
        (now->flags & kState) == (c.next.flags & kState) &&
        (YLIBCUnicodeUTF8StrCaseCmp(c.old.name.c_str(), c.next.name.c_str()) == 0 ||
         !StoredShare(pDb, c.old.name)))
        return Stage::Stored;
    return StoredShare(pDb, c.old.name) ? Stage::Old : Stage::Gone;
}

// A decryption stored plain whose copy could not be put in place: the
// copy, still whole in the copy area, goes there now. false while it stays
// in the area.
bool PlaceKeptCopy(const PendingChange &c)
{
    move::Area area;
    if (!c.decrypt || !c.copied || !move::VolumeArea(c.next.path, area) ||
        !move::OpenArea(area).Valid())
        return true;
    YLOG_ERR("Putting the copy of share %s kept in %s in place.", c.next.name.c_str(),
             area.path().c_str());
    ShareFields oldFields = c.old;
    ZELKSHARE old = oldFields.Record();
    return CleanUpEncrypted(c.next.name.c_str(), old) && PutDecryptedCopy(c.old.path, c.next.path);
}

// A rename stored whose folder could not take its new name (its record
// kept for it): the folder takes it now. false while it cannot.
bool PlaceKeptFolder(const PendingChange &c)
{
    if (c.decrypt || c.encrypt || c.old.path == c.next.path ||
        ZELKShareCheckFolderState(c.old.path.c_str()) != 1 ||
        VolumesOf(c.old.path, c.next.path) != Volumes::same)
        return true;
    ShareFields oldFields = c.old, nextFields = c.next;
    const ZELKSHARE old = oldFields.Record(), next = nextFields.Record();
    YLOG_ERR("Giving the folder of share %s its new path %s.", c.next.name.c_str(),
             c.next.path.c_str());
    return RenameFolders(old, next);
}

// A move to another volume stored whose copy could not leave the copy
// area, or whose old folder could not go (its record kept for it): the
// copy takes the new path now, and the old folder goes only once the
// copy is there. false while either stays.
bool PlaceKeptMove(const PendingChange &c)
{
    move::Area area;
    if (c.decrypt || c.encrypt || c.old.path == c.next.path ||
        VolumesOf(c.old.path, c.next.path) != Volumes::other ||
        !move::VolumeArea(c.next.path, area))
        return true;
    if (move::OpenArea(area).Valid()) {
        YLOG_ERR("Putting the copy of share %s kept in %s in place.", c.next.name.c_str(),
                 area.path().c_str());
        return ShareMove(c.old.path.c_str(), c.next.path.c_str(), ZELK_SHARE_MOVE_FROM_TMP, nullptr) == 0;
    }
    if (!move::IsFolder(c.next.path)) return true;
    if (move::Exists(c.old.path)) {
        YLOG_ERR("Removing the old folder %s of share %s.", c.old.path.c_str(), c.next.name.c_str());
        if (!move::RemoveAside(c.old.path)) return false;
    }
    return move::RemoveLeftAsides(c.old.path);
}

// Finishes the recorded change from where it stopped. false while a copy
// of its data the record names is not yet where the record points: the
// record then stays.
bool FinishUnderLock(PZELKSHAREDB pDb, PendingChange &c)
{
    ZELKSHARE next = c.next.Record();
    ShareChange change;
    switch (StageOf(pDb, c)) {
    case Stage::Gone:
        YLOG_ERR("The interrupted change of share %s to %s left neither; nothing to finish.",
                 c.old.name.c_str(), c.next.name.c_str());
        return true;
    case Stage::Stored:
        YLOG_ERR("Finishing the follow-ups of the interrupted change of share %s to %s.",
                 c.old.name.c_str(), c.next.name.c_str());
        change.old = c.old;
        change.encrypt = c.encrypt;
        change.decrypt = c.decrypt;
        change.kept = !PlaceKeptCopy(c) || !PlaceKeptFolder(c) || !PlaceKeptMove(c);
        break;
    case Stage::Old:
        YLOG_ERR("Finishing the interrupted change of share %s to %s.", c.old.name.c_str(),
                 c.next.name.c_str());
        change.copied = c.copied;
        if (ShareSetUpdate(pDb, c.old.name.c_str(), &next, nullptr, change) != 0 && !change.stored)
            return !c.copied;
        // What is left of an encryption or decryption stays that, even when
        // the data was all converted already and the change made again
        // finds nothing to convert.
        change.old = c.old;
        change.encrypt = change.encrypt || c.encrypt;
        change.decrypt = change.decrypt || c.decrypt;
        if (ZELKShareDBDump(pDb) != 0) {
            YLIBCBdbConfSyncTimeSet(pDb->pBdb, 0);
            return true;
        }
        break;
    }
    bool left = false;
    ShareSetFollowUp(change, &next, left);
    const bool mapped = FollowInShareMap(c.old.name.c_str(), &next);
    return !change.kept && !left && mapped;
}

}  // namespace

bool FinishPendingChange(const char *szOldName, const ZELKSHARE *pShare)
{
    if (!ReadPendingChange()) return false;
    const ylib::ErrorStateKeeper keep;
    if (YLIBCFileLock(YLIB_LOCK_SMB | YLIB_LOCK_EX | YLIB_LOCK_NB, 5) != 0) {
        YLOG_ERR("Cannot lock smb.conf to finish a killed share change.");
        return false;
    }
    // Read again under the lock: the record seen before it may be that of
    // a change which ended meanwhile, and only the lock holder may remove it.
    std::optional<PendingChange> pending = ReadPendingChange();
    if (!pending) {
        YLIBCFileUnlock(YLIB_LOCK_SMB);
        return false;
    }
    bool finished = false;
    {
        // The killed change may have written the configuration and died
        // before its database was closed: the database is built afresh
        // from the configuration, as its time may not tell them apart.
        // A batch's database holds changes the configuration does not yet.
        if (ShareSetBatch::Current() == nullptr) ZELKShareDBRebuild();
        ShareDb db(ZELKShareDBOpen());
        if (db) {
            const bool placed = FinishUnderLock(db.get(), *pending);
            finished = ZELKShareDBClose(db.release()) == 0 && placed;
        }
    }
    if (finished) RemovePendingChange();
    YLIBCFileUnlock(YLIB_LOCK_SMB);
    if (!finished) return false;
    return szOldName != nullptr && pShare != nullptr && pShare->szName != nullptr &&
           pShare->szPath != nullptr &&
           YLIBCUnicodeUTF8StrCaseCmp(szOldName, pending->old.name.c_str()) == 0 &&
           pending->next.name == pShare->szName && pending->next.path == pShare->szPath;
}

}  // namespace zelk::share::set
